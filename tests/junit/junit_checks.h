#pragma once

// The JUnit writer's checks, shared by the native suite and the Windows check under Wine: each
// writes reports, has them read back (read_back.h) and returns one line for each difference
// from what is written out here.

#include "read_back.h"

#include <filesystem>
#include <string>

// The elements and attributes of a report of every result, their counts and the order of a
// testcase's children.
Differences countsAndForm();
// Times as seconds with three decimals.
Differences times();
// Every text field through a table of texts XML cannot hold as they are.
Differences escaping();
// An empty report, and a case's empty fields left out.
Differences emptyParts();
// The file written whole and replaced whole; a failing write that leaves nothing behind.
Differences fileWrittenWhole(const std::filesystem::path& folder);
Differences failedWritesLeaveNothing(const std::filesystem::path& folder);

// The seen tree against the expected one: names, attributes, children in order, and the text
// of the elements without children. `at` is where the expected element is, as
// "what: /testsuites/testsuite/testcase[2]".
void compare(const XmlNode& seen, const XmlNode& expected, const std::string& at,
             Differences& differences);

// A new empty folder in the system's temporary folder, for one check's files.
std::filesystem::path freshFolder();
