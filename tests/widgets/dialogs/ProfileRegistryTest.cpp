/*
 * Checks the rules by which profiles are listed, named, described and given a data location and an
 * icon, straight against the registry and without a dialog. The table tests delete their key
 * before each case, so a value left by one case cannot decide the next. The icon test also
 * replaces the question whether a drive is remote with its own callback, and removes it again
 * before it ends.
 */
#include "tests/widgets/dialogs/DialogsTest.h"

#include "widgets/dialogs/ProfileRegistry.h"

namespace {

using ProfileRegistryTest = DialogsTest;
const std::string kRoot = "SOFTWARE\\Korrin\\Profiles";

// Names only reads. NamesCreatingFirst writes Profile1 when the store is empty, and once a profile
// exists it adds no other: after Studio2 is added the list holds just the two.
TEST_F(ProfileRegistryTest, TheFirstProfileIsMadeOnlyByTheDialogsListing) {
    EXPECT_TRUE(ProfileRegistry::Names().empty());
    EXPECT_TRUE(Profiles().empty()) << "a plain listing creates nothing";
    EXPECT_EQ(ProfileRegistry::NamesCreatingFirst(), std::vector<std::string>{"Profile1"});
    EXPECT_EQ(Read(kRoot + "\\Profile1", "ProfileDescription"), "Standard Profile");
    AddProfile("Studio2");
    EXPECT_EQ(ProfileRegistry::NamesCreatingFirst(), (std::vector<std::string>{"Profile1", "Studio2"}));
}

TEST_F(ProfileRegistryTest, NamesStayWholeAndNamesNoKeyCanHaveAreSkipped) {
    AddProfile("a|b");
    // The hex escape ends before the n, which is no hex digit, so the name holds the control
    // character 1. The key exists in the registry, yet the listing leaves it out.
    AddProfile(std::string("bad\x01name"));
    AddProfile("Studio2");
    EXPECT_EQ(ProfileRegistry::Names(), (std::vector<std::string>{"a|b", "Studio2"}));
    // An empty name, one with the registry's path separator and one with a control character are
    // refused by an exception, so no path is built from them.
    for (const std::string& name : {std::string(), std::string("a\\b"), std::string("x\ty")}) {
        EXPECT_THROW(ProfileRegistry::ProfileKey(name), std::exception) << name;
    }
}

// The two functions differ in their fallback: a blank description gives "P Profile" from one and
// the second argument, here "P", from the other. Trimming touches the ends only: the two spaces
// inside "  Studio  A " stay.
TEST_F(ProfileRegistryTest, DisplayedDescriptionTrimsSpacesAndFallsBack) {
    const struct {
        const char* stored;
        const char* shown;
        const char* objects;
    } cases[] = {{nullptr, "P Profile", "P"},
                 {"", "P Profile", "P"},
                 {"    ", "P Profile", "P"},
                 {"  Studio  A ", "Studio  A", "Studio  A"}};
    for (const auto& c : cases) {
        RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, kRoot + "\\P");
        // A null stored text means that the key itself is absent, which is different from an empty
        // description, though both show the same.
        if (c.stored) {
            AddProfile("P", c.stored);
        }
        EXPECT_EQ(ProfileRegistry::DisplayedDescription("P"), c.shown) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(ProfileRegistry::Description("P", "P"), c.objects);
    }
}

TEST_F(ProfileRegistryTest, DataLocationTakesTheFirstStepThatIsNotBlank) {
    const std::string key = "SOFTWARE\\App\\P";
    const std::string files = key + "\\FileLocations";
    struct Value {
        std::string key, name, text;
    };
    const struct {
        std::vector<Value> values;
        // The location differs by the last argument of DataLocation: true also looks at
        // AudioLocation1, and does so before Data, while false passes over it. With both stored,
        // true gives the audio path and false gives "five". A value of spaces is passed over, and
        // a found one is trimmed, so " two " gives "two".
        std::string chooser, manager;
    } cases[] = {
        {{}, "", ""},
        {{{files, "Data", "D:\\data"}}, "D:\\data", "D:\\data"},
        {{{files, "DatabaseConnect", "one"}, {key, "DatabaseConnect", "two"}}, "one", "one"},
        {{{files, "DatabaseConnect", "   "}, {key, "DatabaseConnect", " two "}}, "two", "two"},
        {{{key, "DatabasePath", "three"}, {key, "AudioLocation1", "four"}}, "three", "three"},
        {{{key, "AudioLocation1", "\\\\nas\\audio"}, {files, "Data", "five"}}, "\\\\nas\\audio", "five"},
        {{{key, "AudioLocation1", "\\\\nas\\audio"}}, "\\\\nas\\audio", ""},
    };
    for (const auto& c : cases) {
        RegistryUtility.DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\App");
        for (const auto& v : c.values) {
            Write(v.key, v.name, v.text);
        }
        EXPECT_EQ(ProfileRegistry::DataLocation("SOFTWARE\\App", "P", true), c.chooser);
        EXPECT_EQ(ProfileRegistry::DataLocation("SOFTWARE\\App", "P", false), c.manager);
    }
}

TEST_F(ProfileRegistryTest, IconRule) {
    std::vector<std::string> asked;
    ProfileRegistry::SetRemoteDriveProbe([&asked](const std::string& drive) {
        asked.push_back(drive);
        return drive == "N:";
    });
    const struct {
        const char* location;
        const char* icon;
    } cases[] = {
        {"", "localdrive"},
        {"\\\\server\\share", "network"},
        {"DRIVER={sql server};SERVER=db1", "server"},
        {"Provider=x;Server=db1", "server"},
        {"dsn=x;{SQL Native}", "server"},
        {"N:\\Data", "networkdrive"},
        {"C:\\Data", "localdrive"},
        {"relative\\name", "localdrive"},
        {"\\single", "localdrive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProfileRegistry::IconKey(c.location), c.icon) << c.location;
    }
    // The probe gets the first two characters of the location, whatever they are, hence "re" and
    // "\s". The empty location, the network share and the connection strings are decided before it
    // and do not appear here.
    EXPECT_EQ(asked, (std::vector<std::string>{"N:", "C:", "re", "\\s"}));
    // The callback refers to a local vector, so it has to be taken out before the test returns.
    ProfileRegistry::SetRemoteDriveProbe(nullptr);
    EXPECT_EQ(ProfileRegistry::IconKey("N:\\Data"), "localdrive") << "no drive is remote without a probe";
}

} // namespace
