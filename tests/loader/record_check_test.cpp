// The record check on records laid out by hand: every refusal, with what the host says.
#include "ModHostPlugin.h"
#include "loader/module_check.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

using namespace orbflick::host;

namespace {

// Only this function's address is used here: the record's createFn and the exported name must
// match, and returning null keeps a plugin object out of the test.
std::shared_ptr<ModHost::Plugin::ModHostPlugin>* fakeGetPlugin() {
    return nullptr;
}
void fakeDeleteMe() {}
// Stands in as the wrong function for createFn and destroyFn. It has to be a function of its own,
// since the refusals depend on its address differing from those of the fake pair.
void otherFunction() {}

// A module image: the record, the texts it points to, and a last text with no NUL before the
// image ends.
struct Image {
    // Stays the first member: the image range starts at the record's address, and the case that
    // cuts the range short counts its bytes from there.
    PluginDescriptor record;
    char texts[32];
    char unterminated[4];
};

// A sound image, its range and its exported names, ready for a case to spoil. The record points
// into this object's own texts, so a copied Fixture would still refer to the texts of the first.
struct Fixture {
    Image image{};
    ImageRanges ranges;
    ModuleExports names{};

    Fixture() {
        // The 19 bytes include the final NUL. The texts start at 0, 6, 10 and 15: "a.cpp" and its
        // NUL take 6 bytes, "Cls" 4, "Name" 5 and "1.0" 4. Changing a text moves the offsets used
        // for the record below.
        std::memcpy(image.texts,
                    "a.cpp\0Cls\0Name\0"
                    "1.0",
                    19);
        image.record = PluginDescriptor{pluginApiVersion,
                                        0,
                                        image.texts,
                                        image.texts + 6,
                                        image.texts + 10,
                                        image.texts + 15,
                                        pluginTypeFlagsDefault,
                                        0,
                                        &fakeGetPlugin,
                                        &fakeDeleteMe};
        // Four characters fill the array, leaving no room for a NUL.
        std::memcpy(image.unterminated, "abcd", 4);
        // The range ends with the unterminated text, whatever padding follows it.
        ranges.add(&image, offsetof(Image, unterminated) + sizeof image.unterminated);
        names = {&image.record, reinterpret_cast<const void*>(&fakeGetPlugin),
                 reinterpret_cast<const void*>(&fakeDeleteMe)};
    }
    [[nodiscard]] std::string check() const { return checkDescriptor(names, ranges); }
};

// Properly terminated, so a refusal of this text comes from where it lies and not from a missing
// NUL.
const char outside[] = "a text the image does not hold";

TEST(RecordCheck, ASoundRecordPasses) {
    const Fixture f;
    EXPECT_EQ(f.check(), "");
}

TEST(RecordCheck, EveryRefusalSaysWhatIsWrong) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> spoil;
        const char* says;
    };
    // The texts are compared whole, so a reworded refusal in the host has to be changed here too.
    // The bad text pointers cover three kinds: outside the image, null, and inside it but
    // unterminated.
    const Case cases[] = {
        {"no exports", [](Fixture& f) { f.names.exports = nullptr; },
         "it exports no `exports` record"},
        {"no getPlugin", [](Fixture& f) { f.names.getPlugin = nullptr; },
         "it exports no `getPlugin`"},
        {"no deleteMe", [](Fixture& f) { f.names.deleteMe = nullptr; }, "it exports no `deleteMe`"},
        {"record outside", [](Fixture& f) { f.names.exports = &outside; },
         "its `exports` record lies outside the module"},
        {"record running past the end",
         [](Fixture& f) {
             // One byte short: the record begins inside the range but its last byte does not. Its
             // texts fall outside as well, so the expected message also shows that the record's
             // extent is judged first.
             f.ranges = ImageRanges();
             f.ranges.add(&f.image, sizeof(PluginDescriptor) - 1);
         },
         "its `exports` record lies outside the module"},
        {"apiVersion", [](Fixture& f) { f.image.record.apiVersion = 96; },
         "its apiVersion is 96, not 95"},
        {"apiVersion high bytes", [](Fixture& f) { f.image.record.apiVersionHigh = 1; },
         "its apiVersion is 95 with non-zero high bytes, not 95"},
        {"pluginTypeFlags", [](Fixture& f) { f.image.record.pluginTypeFlags = 0; },
         "its pluginTypeFlags are 0, not 1"},
        {"pluginTypeFlags high bytes",
         [](Fixture& f) { f.image.record.pluginTypeFlagsHigh = 0x80000000U; },
         "its pluginTypeFlags are 1 with non-zero high bytes, not 1"},
        {"createFn",
         [](Fixture& f) {
             // The cast is needed because the signatures differ. The pointer is there to be
             // compared, not called.
             f.image.record.createFn = reinterpret_cast<PluginCreateFn>(&otherFunction);
         },
         "its createFn is not the exported getPlugin"},
        {"destroyFn", [](Fixture& f) { f.image.record.destroyFn = &otherFunction; },
         "its destroyFn is not the exported deleteMe"},
        {"sourceFile outside", [](Fixture& f) { f.image.record.sourceFile = outside; },
         "its sourceFile does not point to NUL-terminated text inside the module"},
        {"className outside", [](Fixture& f) { f.image.record.className = nullptr; },
         "its className does not point to NUL-terminated text inside the module"},
        {"displayName outside", [](Fixture& f) { f.image.record.displayName = outside; },
         "its displayName does not point to NUL-terminated text inside the module"},
        {"versionText with no NUL before the image ends",
         [](Fixture& f) { f.image.record.versionText = f.image.unterminated; },
         "its versionText does not point to NUL-terminated text inside the module"},
    };
    for (const Case& c : cases) {
        // A new Fixture for each case keeps one case's damage out of the next, so the message
        // belongs to a single change.
        Fixture f;
        c.spoil(f);
        EXPECT_EQ(f.check(), c.says) << c.name;
    }
}

TEST(ImageRanges, ReadsATextOnlyUpToTheEndOfItsRange) {
    const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
    ImageRanges ranges;
    ranges.add(bytes, sizeof bytes);
    EXPECT_EQ(ranges.text(bytes), "ab");
    EXPECT_FALSE(ranges.text(bytes + 3)); // "cd" runs off the end: not read past it
    // A text starting exactly at the end has no byte to read, so even an empty string must not
    // come back.
    EXPECT_FALSE(ranges.text(bytes + sizeof bytes));
    EXPECT_TRUE(ranges.contains(bytes, sizeof bytes));
    EXPECT_FALSE(ranges.contains(bytes + 1, sizeof bytes));
    // Adding this size to the start would wrap round to one byte before it, which a plain
    // comparison of end addresses could take for inside.
    EXPECT_FALSE(ranges.contains(bytes, std::numeric_limits<std::size_t>::max()));
}

} // namespace
