/*
 * Tests the object model within one module: reference counting, moving between interfaces, Variant
 * and ComError. Objects made by MakeObject live until their last ComPtr is gone, whichever
 * interface that pointer has. Probe reports its end through a shared flag that outlives it, and
 * TwoFaced puts two interfaces on one object so that queries have somewhere to go.
 */
#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"
#include "tests/platform/com/Probe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ISecond : public IUnknown {
public:
    static constexpr const char* IID = "tests.ISecond";
    virtual int Twice(int value) = 0;

protected:
    // Protected and not virtual, so an object cannot be deleted through this interface; it ends by
    // its reference count.
    ~ISecond() = default;
};

class TwoFaced : public ComObject<IProbe, ISecond> {
public:
    int Value() override { return 7; }
    int Twice(int value) override { return 2 * value; }
};

TEST(ComObjectTest, ObjectEndsWithItsLastReference) {
    auto ended = std::make_shared<bool>(false);
    auto first = MakeObject<Probe>(1, ended);
    ComPtr<IProbe> second = first;
    // Three pointers of different types hold the same object, so releasing two of them must not
    // end it.
    ComPtr<IUnknown> third = second.query<IUnknown>();
    first.reset();
    second.reset();
    EXPECT_FALSE(*ended);
    third.reset();
    EXPECT_TRUE(*ended);
}

TEST(ComObjectTest, EveryInterfaceLeadsToTheSameObject) {
    const auto object = MakeObject<TwoFaced>();
    const ComPtr<IProbe> probe = object;
    const auto second = probe.query<ISecond>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Twice(4), 8);
    EXPECT_EQ(second.query<IProbe>()->Value(), 7);
    EXPECT_TRUE(SameObject(probe, second));
    EXPECT_FALSE(SameObject(probe, MakeObject<TwoFaced>()));

    // Starts as a non-null value, so the check below shows that a failed query clears it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(probe->QueryInterface("tests.INone", &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // An unknown or null id is answered with E_NOINTERFACE; having nowhere to put the result is a
    // different error, E_POINTER.
    EXPECT_EQ(probe->QueryInterface(nullptr, &out), E_NOINTERFACE);
    EXPECT_EQ(probe->QueryInterface(IProbe::IID, nullptr), E_POINTER);
}

TEST(ComObjectTest, ModuleCountsLiveObjects) {
    // Only the difference is tested, as other objects of this module may be alive already.
    const int32_t before = ModuleObjectCount();
    {
        const auto a = MakeObject<Probe>();
        const auto b = MakeObject<TwoFaced>();
        EXPECT_EQ(ModuleObjectCount(), before + 2);
    }
    EXPECT_EQ(ModuleObjectCount(), before);
}

TEST(VariantTest, PlainValuesAreCopiesAndObjectsShared) {
    const auto probe = MakeObject<Probe>(3);
    const Variant object(probe);
    const Variant copy = object;
    EXPECT_EQ(copy.Object().get(), static_cast<IUnknown*>(probe.get()));

    std::string text = "abc";
    const Variant stored(text);
    // Changes the source after the Variant was made; the stored text must stay "abc".
    text += "d";
    EXPECT_EQ(*stored.Get<std::string>(), "abc");
}

TEST(VariantTest, TypesAreNumberedAsHostsKnowThem) {
    // Each row gives a value with the type and object flag it must report. The last row shows that
    // an empty object pointer still counts as an object and not as Empty or Null.
    const struct {
        Variant value;
        VarType type;
        bool isObject;
    } cases[] = {
        {Variant(), VarType::Empty, false},
        {Variant(NullValue{}), VarType::Null, false},
        {Variant(int16_t(1)), VarType::Integer, false},
        {Variant(int32_t(1)), VarType::Long, false},
        {Variant(1.5), VarType::Double, false},
        {Variant("x"), VarType::String, false},
        {Variant(true), VarType::Boolean, false},
        {Variant(ComPtr<IUnknown>()), VarType::Object, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.Type(), c.type) << static_cast<int>(c.type);
        EXPECT_EQ(c.value.IsObject(), c.isObject) << static_cast<int>(c.type);
    }
    EXPECT_EQ(static_cast<int>(VarType::String), 8);
    EXPECT_NE(Variant(int16_t(1)), Variant(int32_t(1))) << "same number, other kind";
}

TEST(ComErrorTest, StandardErrorsCarryTheirFixedDescriptions) {
    // The caller gives only the number and the source; the description follows from the number,
    // and what() returns the same text.
    const ComError error = ComError::Standard(ceObjectNotSet, "clsLinkListNode.Data(Let)");
    EXPECT_EQ(error.Number(), 91);
    EXPECT_EQ(error.Source(), "clsLinkListNode.Data(Let)");
    EXPECT_EQ(error.Description(), "Object variable or With block variable not set");
    EXPECT_STREQ(error.what(), "Object variable or With block variable not set");
}

} // namespace
