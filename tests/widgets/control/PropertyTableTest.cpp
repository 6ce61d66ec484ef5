// Every control's property table walked the same way, from inside the library: a new control writes only what
// differs from the bag's defaults, every stored value reads back and writes again unchanged, and access by
// name reaches every value a setter takes.
#include "platform/controlhost/cHeadlessSite.h"
#include "platform/utility/AnsiText.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/GifBytes.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempRegistry.h"
#include "widgets/animatedgif/uAnimatedGif.h"
#include "widgets/clockstrip/uClockStrip.h"
#include "widgets/control/cPropertyTable.h"
#include "widgets/daterange/cDateRangeModel.h"
#include "widgets/daterange/uDateRange.h"
#include "widgets/dialogs/uWizard.h"
#include "widgets/hoverbutton/uHoverButton.h"
#include "widgets/localisation/LocalisationFN.h"
#include "widgets/panel/uPanel3.h"
#include "widgets/splitpanel/uSplitPanel.h"
#include "widgets/statusbar/uStatus.h"
#include "widgets/tabstrip/uTabStrip3.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>

using namespace krWidgets3;

namespace {

// A control in a designer (where properties are saved: the display keeps its GIF's bytes only there), on a
// container without a window; the date-range picker's table is its model's.
template <typename C> class Subject {
public:
    Subject() {
        m_site.AmbientValues.UserMode = false;
        m_object->SetSite(&m_site);
    }
    ~Subject() { m_object->SetSite(nullptr); }
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    C& operator*() { return *m_object; }

private:
    cHeadlessSite m_site;
    ComPtr<C> m_object = MakeObject<C>();
};

template <> class Subject<cDateRangeModel> {
public:
    cDateRangeModel& operator*() { return m_model; }

private:
    cDateRangeModel m_model;
};

// What a new control writes although nothing was changed: keys always written and new values that are not
// the bag's defaults.
template <typename C> std::set<std::string> newControlKeys();
template <> std::set<std::string> newControlKeys<uPanel3>() {
    return {"Font"};
}
template <> std::set<std::string> newControlKeys<uStatus>() {
    return {"StatusFont"};
}
template <> std::set<std::string> newControlKeys<uTabStrip3>() {
    return {"Font", "Caption1", "TabOrientation"};
}
template <> std::set<std::string> newControlKeys<uSplitPanel>() {
    return {};
}
template <> std::set<std::string> newControlKeys<uClockStrip>() {
    return {"CaptionFont", "SubTitleFont", "TimeFont"};
}
template <> std::set<std::string> newControlKeys<uAnimatedGif>() {
    return {"GIF"};
}
template <> std::set<std::string> newControlKeys<uHoverButton>() {
    return {"ShowFocusRect", "HighlightTextColour", "Font"};
}
template <> std::set<std::string> newControlKeys<uWizard>() {
    return {"WelcomeSubHeadline"};
}
template <> std::set<std::string> newControlKeys<cDateRangeModel>() {
    return {"BackColour", "ForeColour", "FrameFont"};
}

// A stored value that is not the row's default: the opposite flag, another number, a longer text, another
// font (in the locale's character set, which some fonts take when read), a picture; the display's GIF is a
// GIF of one frame, so that its loops are read too.
PropertyValue sampleOf(const std::string& key, const PropertyValue& storedDefault) {
    if (key == "GIF") {
        return PropertyBytes(GifBytes::Header("GIF89a", 1, 1).Tiny().Trailer().Data());
    }
    if (const bool* flag = std::get_if<bool>(&storedDefault)) {
        return !*flag;
    }
    if (const int32_t* number = std::get_if<int32_t>(&storedDefault)) {
        return *number ^ 1;
    }
    if (const std::string* text = std::get_if<std::string>(&storedDefault)) {
        return *text + "x";
    }
    if (std::holds_alternative<TextFont>(storedDefault)) {
        TextFont font;
        font.Name = "Courier New";
        font.Size = 10;
        font.Charset = LocalisationFN::state().LocaleCharset;
        return font;
    }
    return cStdPicture::Save(cStdPicture::New(vbPicTypeBitmap, RasterImage(3, 2, 0x123456)));
}

template <typename C> class PropertyTableTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { ensureQtApp(true); }

protected:
    static const cPropertyTable<C>& table() { return C::Properties(); }

    // Every stored key with a sample value; indexed rows get one per index of a control that read the rest.
    static std::map<std::string, PropertyValue> samples() {
        Subject<C> model;
        (*model).InitProperties();
        std::map<std::string, PropertyValue> values;
        cPropertyBag bag;
        for (const auto& row : table().Rows()) {
            if (!(row.Flags & pfNotStored) && row.Keys(*model) == std::vector<std::string>{row.Key}) {
                values[row.Key] = sampleOf(row.Key, row.Default(*model));
                bag.WriteProperty(row.Key, values[row.Key]);
            }
        }
        Subject<C> counted;
        (*counted).ReadProperties(bag);
        for (const auto& row : table().Rows()) {
            for (const std::string& key : row.Keys(*counted)) {
                if (!(row.Flags & pfNotStored) && !values.contains(key)) {
                    values[key] = sampleOf(key, row.Default(*counted));
                }
            }
        }
        return values;
    }

    static cPropertyBag bagOf(const std::map<std::string, PropertyValue>& values) {
        cPropertyBag bag;
        for (const auto& [key, value] : values) {
            bag.WriteProperty(key, value);
        }
        return bag;
    }

    TempRegistry m_registry;
};

using Tables = ::testing::Types<uPanel3, uStatus, uTabStrip3, uSplitPanel, uClockStrip, uAnimatedGif,
                                uHoverButton, uWizard, cDateRangeModel>;
TYPED_TEST_SUITE(PropertyTableTest, Tables);

TYPED_TEST(PropertyTableTest, NewControlWritesOnlyWhatDiffersFromTheDefaults) {
    Subject<TypeParam> control;
    (*control).InitProperties();
    cPropertyBag bag;
    (*control).WriteProperties(bag);
    std::set<std::string> written;
    for (const auto& row : this->table().Rows()) {
        for (const std::string& key : row.Keys(*control)) {
            if (bag.Contains(key)) {
                written.insert(key);
            }
        }
    }
    EXPECT_EQ(written, newControlKeys<TypeParam>());
    EXPECT_EQ(bag.Count(), written.size()) << "only the table's keys";
}

TYPED_TEST(PropertyTableTest, EveryStoredValueReadsBackAndWritesAgain) {
    const auto values = this->samples();
    cPropertyBag written;
    {
        Subject<TypeParam> loaded;
        (*loaded).ReadProperties(this->bagOf(values));
        (*loaded).WriteProperties(written);
    }
    for (const auto& [key, value] : values) {
        EXPECT_TRUE(written.ReadProperty(key) == value) << key;
    }
    EXPECT_EQ(written.Count(), values.size());

    Subject<TypeParam> again;
    (*again).ReadProperties(written);
    cPropertyBag rewritten;
    (*again).WriteProperties(rewritten);
    for (const auto& [key, value] : values) {
        EXPECT_TRUE(rewritten.ReadProperty(key) == value) << key;
    }
}

// Values by name that the interface keeps where the bag's sample would not survive it: twips of whole pixels
// (the split panel's within its width, the clock strip's drop width), a selected tab among the new strip's
// three.
const std::map<std::string, PropertyValue> byNameSamples = {
    {"SelectedTab", int32_t{2}},      {"MinLeftWidth", int32_t{1050}},      {"MinRightWidth", int32_t{1050}},
    {"SeparatorWidth", int32_t{270}}, {"SeparatorPosition", int32_t{1950}}, {"DropWidth", int32_t{1500}},
};

// Each on a new control: one property may decide what a set of another does (a push-button panel's Value).
TYPED_TEST(PropertyTableTest, AccessByNameReachesEveryValueASetterTakes) {
    for (const auto& row : this->table().Rows()) {
        if (!row.Get || !row.Set) {
            continue;
        }
        Subject<TypeParam> control;
        (*control).InitProperties();
        if constexpr (std::is_base_of_v<cDrawnControl, TypeParam>) {
            // Room for the split panel's separator.
            (*control).SetSize(400, 300);
        }
        const auto other = byNameSamples.find(row.Name);
        const PropertyValue sample =
            other != byNameSamples.end() ? other->second : sampleOf(row.Key, row.Default(*control));
        ASSERT_TRUE(this->table().Set(*control, row.Name, sample)) << row.Name;
        PropertyValue read;
        ASSERT_TRUE(this->table().Get(*control, row.Name, read)) << row.Name;
        EXPECT_TRUE(read == sample) << row.Name;
        if (const bool* flag = std::get_if<bool>(&sample)) {
            // A Boolean also takes a number.
            ASSERT_TRUE(this->table().Set(*control, row.Name, int32_t{*flag ? 0 : 1})) << row.Name;
            this->table().Get(*control, row.Name, read);
            EXPECT_TRUE(read == PropertyValue(!*flag)) << row.Name;
        }
    }
    Subject<TypeParam> control;
    PropertyValue none;
    EXPECT_FALSE(this->table().Get(*control, "NoSuchProperty", none));
    EXPECT_FALSE(this->table().Set(*control, "NoSuchProperty", int32_t{1}));
}

// Set by name as a host sets it: the name in any letter case; a value beyond the property's type refused with
// the overflow error and the property unchanged; a row a setter takes is reached (the panel's caption, the
// picker's properties through their control).
struct ByNameCase {
    std::string name;
    PropertyValue value;
    bool overflows;
    PropertyValue after;
};

template <typename C> void expectSetByName(std::initializer_list<ByNameCase> cases) {
    ensureQtApp(true);
    for (const ByNameCase& c : cases) {
        Subject<C> subject;
        cDrawnControl& control = *subject;
        control.InitProperties();
        bool set = false;
        const auto error = ErrorOf([&] { set = control.SetPropertyByName(c.name, c.value); });
        if (c.overflows) {
            ASSERT_TRUE(error) << control.TypeName() << " " << c.name;
            EXPECT_EQ(error->Number(), ceOverflow) << c.name;
            EXPECT_TRUE(AnsiText::equalNoCase(error->Source(), control.TypeName() + "." + c.name)) << c.name;
        } else {
            EXPECT_FALSE(error) << c.name;
            EXPECT_TRUE(set) << c.name;
        }
        PropertyValue read;
        ASSERT_TRUE(control.GetPropertyByName(c.name, read)) << c.name;
        EXPECT_TRUE(read == c.after) << control.TypeName() << " " << c.name;
    }
}

TEST(SetByName, RefusesValuesBeyondTheTypeAndMatchesNamesInAnyCase) {
    TempRegistry registry;
    expectSetByName<uHoverButton>({
        {"AlphaTransparency", int32_t{300}, true, int32_t{255}},
        {"ALPHATRANSPARENCY", int32_t{-1}, true, int32_t{255}},
        {"alphaTransparency", int32_t{100}, false, int32_t{100}},
        {"BorderFillTransparency", int32_t{256}, true, int32_t{128}},
        {"showborders", false, false, false},
    });
    expectSetByName<uTabStrip3>({
        {"SelectedTab", int32_t{70000}, true, int32_t{1}},
        {"tabs", int32_t{5}, false, int32_t{5}},
        {"Caption", std::string("On Air"), false, std::string("On Air")},
    });
    expectSetByName<uPanel3>({
        {"Caption", std::string("Ready"), false, std::string("Ready")},
        {"caption", std::string("Set"), false, std::string("Set")},
        {"MousePointer", int32_t{32768}, true, int32_t{0}},
        {"mousepointer", int32_t{vbSizeWE}, false, int32_t{vbSizeWE}},
    });
    // The display's pointer is 16 bits as the panel's: refused, never wrapped.
    expectSetByName<uAnimatedGif>({
        {"MousePointer", int32_t{32768}, true, int32_t{0}},
        {"MousePointer", int32_t{-32769}, true, int32_t{0}},
        {"MousePointer", int32_t{2147483647}, true, int32_t{0}},
        {"MousePointer", int32_t{vbHourglass}, false, int32_t{vbHourglass}},
    });
    expectSetByName<uDateRange>({
        {"caption", std::string("Range"), false, std::string("Range")},
        {"Enabled", false, false, false},
    });
}

// The tab strip's Caption by name is the selected tab's; TabCaption, which takes a tab's index, is refused
// with the wrong-arguments error rather than reported missing. The display's let of a pointer beyond 16 bits
// leaves the pointer, as its errors are ignored.
TEST(SetByName, ReachesTheSelectedTabsCaptionAndRefusesTheIndexedOne) {
    TempRegistry registry;
    ensureQtApp(true);
    Subject<uTabStrip3> strip;
    (*strip).InitProperties();
    (*strip).LetSelectedTab(2);
    ASSERT_TRUE((*strip).SetPropertyByName("caption", std::string("News")));
    EXPECT_EQ((*strip).TabCaption(2), "News");
    EXPECT_EQ((*strip).TabCaption(1), "Caption 1") << "the others stay";
    EXPECT_FALSE((*strip).SetPropertyByName("Caption", int32_t{3})) << "a value of another kind";
    for (const bool set : {false, true}) {
        const auto error = ErrorOf([&] {
            PropertyValue value = std::string("x");
            set ? (*strip).SetPropertyByName("tabcaption", value)
                : (*strip).GetPropertyByName("TabCaption", value);
        });
        ASSERT_TRUE(error) << set;
        EXPECT_EQ(error->Number(), ceWrongArguments);
        EXPECT_EQ(error->Source(), "uTabStrip3.TabCaption");
    }

    Subject<uAnimatedGif> gif;
    (*gif).LetMousePointer(vbSizeNS);
    for (const int32_t beyond : {32768, -32769, 2147483647}) {
        EXPECT_FALSE(ErrorOf([&] { (*gif).LetMousePointer(beyond); })) << beyond;
        EXPECT_EQ((*gif).MousePointer(), vbSizeNS) << beyond;
    }
}

// A walk into members calls no setter: a row that loads only through its setter stops it, and a row with
// nothing to load it is refused when the table is made.
struct Probe {
    int32_t value = 0;
    int32_t lets = 0;
    int32_t Value() const { return value; }
    void LetValue(const int32_t& given) {
        value = given;
        ++lets;
    }
};

TEST(PropertyTableRows, AWalkIntoMembersCallsNoSetter) {
    using P = cPropertyTable<Probe>;
    const P stored{
        P::Access("Value", &Probe::Value, 5).Let(&Probe::LetValue).Store([](Probe& probe, int32_t v) {
            probe.value = v;
        })};
    Probe probe;
    stored.Init(probe, Walk::AllIntoMembers);
    EXPECT_EQ(probe.value, 5);
    EXPECT_EQ(probe.lets, 0);
    stored.Init(probe);
    EXPECT_EQ(probe.lets, 1);

    const P setterOnly{P::Access("Value", &Probe::Value, 7).Let(&Probe::LetValue)};
    Probe other;
    EXPECT_THROW(setterOnly.Init(other, Walk::AllIntoMembers), std::logic_error);
    EXPECT_EQ(other.lets, 0);
    EXPECT_EQ(other.value, 0);

    EXPECT_THROW((P{P::Access("Value", &Probe::Value, 7)}), std::logic_error);
    EXPECT_THROW((P{P::Access("Value", &Probe::Value, 7).ByName(&Probe::LetValue)}), std::logic_error);
}

} // namespace
