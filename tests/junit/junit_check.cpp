// The JUnit report written by XmlLite, under Wine as on Windows: the native suite's checks,
// each document left in FOLDER for read_back.py. One line for each difference, status 1.
//
// usage: junit_check FOLDER
#include "junit_checks.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: junit_check FOLDER\n";
        return 2;
    }
    leaveDocumentsIn(argv[1]);
    Differences all;
    for (const Differences& found : {countsAndForm(), times(), escaping(), emptyParts()}) {
        all.insert(all.end(), found.begin(), found.end());
    }
    for (const auto check : {fileWrittenWhole, failedWritesLeaveNothing}) {
        const std::filesystem::path folder = freshFolder();
        const Differences found = check(folder);
        all.insert(all.end(), found.begin(), found.end());
        std::filesystem::remove_all(folder);
    }
    for (const std::string& difference : all) {
        std::cerr << "junit_check: " << difference << '\n';
    }
    return all.empty() ? 0 : 1;
}
