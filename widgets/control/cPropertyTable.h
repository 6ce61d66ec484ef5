#pragma once

#include "platform/com/ComError.h"
#include "platform/controlhost/cPropertyBag.h"
#include "platform/controlhost/cStdFont.h"
#include "platform/controlhost/cStdPicture.h"
#include "platform/utility/AnsiText.h"
#include "widgets/localisation/LocalisationFN.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace krWidgets3 {

// What a row does besides reading and writing its key against its default.
enum PropertyFlags : uint32_t {
    pfNone = 0,
    // Written whatever its value: the write has no default.
    pfAlwaysWritten = 1u << 0,
    // A missing key leaves the property as it is.
    pfKeepWhenAbsent = 1u << 1,
    // Reached by name only, never persisted.
    pfNotStored = 1u << 2,
    // Left out of the table's walks: the control reads it itself when the rest allows (Read with its key).
    pfReadApart = 1u << 3,
    // A font read takes the locale's character set, whether one was stored or not.
    pfLocaleCharset = 1u << 4,
    // A font read gives a new font object even when none was stored (a copy of the current one).
    pfFreshFont = 1u << 5,
};

// Which rows a walk loads: the rows stored straight into their members first and then those loaded through
// their setters (so that a setter sees the rest loaded); only one of the two; or every row straight into its
// member, in table order (no setter, no notification, no repaint: a row with only a setter is refused).
enum class Walk { All, Stored, Setters, AllIntoMembers };

// Whether a refused value (a setter's ComError) ends a read, or leaves that property and the read goes on.
enum class Refused { Raise, Skip };

namespace PropertyForm {

// How a member's type is kept in the bag: its kind there (Bag), to and from it, and whether access by name
// reaches it (values yes, objects no).
template <typename T, typename = void> struct Of;

template <typename T> struct Same {
    using Bag = T;
    static constexpr bool ByName = true;
    static Bag To(const T& value) { return value; }
    static T From(const Bag& value) { return value; }
};
template <> struct Of<bool> : Same<bool> {};
template <> struct Of<int32_t> : Same<int32_t> {};
template <> struct Of<std::string> : Same<std::string> {};
template <> struct Of<PropertyBytes> : Same<PropertyBytes> { static constexpr bool ByName = false; };
// 16-bit values are kept as 32 bits; a stored value beyond 16 bits is clamped into them.
template <> struct Of<int16_t> {
    using Bag = int32_t;
    static constexpr bool ByName = true;
    static Bag To(int16_t value) { return value; }
    static int16_t From(Bag value) {
        return static_cast<int16_t>(
            std::clamp<Bag>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
    }
    static bool Fits(Bag value) {
        return value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max();
    }
};
// Bytes are kept as 32 bits; only the low byte of a stored value counts.
template <> struct Of<uint8_t> {
    using Bag = int32_t;
    static constexpr bool ByName = true;
    static Bag To(uint8_t value) { return value; }
    static uint8_t From(Bag value) { return static_cast<uint8_t>(value & 0xFF); }
    static bool Fits(Bag value) { return value >= 0 && value <= 0xFF; }
};
template <typename E> struct Of<E, std::enable_if_t<std::is_enum_v<E>>> {
    using Bag = int32_t;
    static constexpr bool ByName = true;
    static Bag To(E value) { return static_cast<Bag>(value); }
    static E From(Bag value) { return static_cast<E>(value); }
};
// Pictures are kept as bytes (cStdPicture::Save); none is empty bytes.
template <> struct Of<ComPtr<_StdPicture>> {
    using Bag = PropertyBytes;
    static constexpr bool ByName = false;
    static Bag To(const ComPtr<_StdPicture>& value) { return cStdPicture::Save(value); }
    static ComPtr<_StdPicture> From(const Bag& value) { return cStdPicture::Load(value); }
};

// Whether a value set by name fits the property's type; one that does not is refused as an overflow, as the
// host language refuses it, where the bag's reading narrows it.
template <typename F, typename V> bool FitsByName(const V& value) {
    if constexpr (requires { F::Fits(value); }) {
        return F::Fits(value);
    } else {
        return true;
    }
}

} // namespace PropertyForm

// A control's persisted properties, one row each, in the order they are written (the counterpart of Qt's
// Q_PROPERTY): bag key, member (or get and load functions), the default the bag keeps, a new control's value
// where it differs, and flags. The rows drive InitProperties, ReadProperties, WriteProperties and access by
// name, so a default stands in one place. Rows are made with the builders below, in the control's own
// Properties(), which may reach its private members.
template <typename C> class cPropertyTable {
public:
    // The source an error of access by name names: the control's type and the property.
    static std::string sourceOf(const C& control, const std::string& name) {
        if constexpr (requires { control.TypeName(); }) {
            return control.TypeName() + "." + name;
        } else {
            return name;
        }
    }

    struct Row {
        std::string Key;
        std::string Name;
        uint32_t Flags = pfNone;
        bool ThroughSetter = false;
        // The default the bag keeps (for a row always written, what a missing key reads as).
        std::function<PropertyValue(const C&)> Default;
        // Loads the row from the bag; intoMember bypasses the setter.
        std::function<void(C&, const cPropertyBag&, bool intoMember)> Read;
        std::function<void(C&, cPropertyBag&)> Write;
        // Empty when a new control leaves the property as it is.
        std::function<void(C&, bool intoMember)> Init;
        // Access by name; empty where it does not reach (objects; no setter).
        std::function<PropertyValue(C&)> Get;
        // False for a value of another kind; the setter's own error (or an overflow) reaches the caller.
        std::function<bool(C&, const PropertyValue&, const std::string& name)> Set;
        // The keys the row stands for in the control as it is (one, or one per index).
        std::function<std::vector<std::string>(const C&)> Keys;
    };

    // A row of a value the bag keeps directly (see PropertyForm).
    template <typename T> class Value {
    public:
        using Form = PropertyForm::Of<T>;

        Value(std::string key, std::function<T(C&)> get, std::function<void(C&, const T&)> store,
              std::function<T(const C&)> storedDefault)
            : m_key(std::move(key)), m_get(std::move(get)), m_store(std::move(store)),
              m_default(std::move(storedDefault)) {}

        // Loading (and setting by name) goes through the interface's setter, with its notifications.
        template <typename F> Value Let(F setter) && {
            m_setter = bind(setter);
            m_throughSetter = true;
            return std::move(*this);
        }
        // Only setting by name goes through the setter; loading stores into the member.
        template <typename F> Value ByName(F setter) && {
            m_setter = bind(setter);
            return std::move(*this);
        }
        // Access by name goes through the interface's getter and setter, whose value differs from the one
        // kept (another unit): loading and writing keep to the member.
        template <typename G, typename F> Value ByName(G getter, F setter) && {
            using N = std::decay_t<std::invoke_result_t<G, C&>>;
            m_nameGet = nameGet<N>([getter](C& c) { return N(std::invoke(getter, c)); });
            m_nameSet = nameSet<N>([setter](C& c, const N& value) { std::invoke(setter, c, value); });
            return std::move(*this);
        }
        // Loading stores through this function instead of into a member.
        template <typename F> Value Store(F store) && {
            m_store = bind(store);
            return std::move(*this);
        }
        // A new control's value, where it is not the default the bag keeps.
        template <typename D> Value New(D value) && {
            m_new = constant<T>(std::move(value));
            return std::move(*this);
        }
        // A new control leaves the property as it is.
        Value NoNew() && {
            m_noNew = true;
            return std::move(*this);
        }
        // The name access by name knows it under, where the key is another.
        Value Named(std::string name) && {
            m_name = std::move(name);
            return std::move(*this);
        }
        Value With(uint32_t flags) && {
            m_flags |= flags;
            return std::move(*this);
        }

        operator Row() && {
            Row row;
            row.Key = m_key;
            row.Name = m_name.empty() ? m_key : m_name;
            row.Flags = m_flags;
            row.ThroughSetter = m_throughSetter && m_setter;
            if (!row.ThroughSetter && !m_store) {
                throw std::logic_error("Property row \"" + m_key +
                                       "\" has nothing to load it: give it Let or Store");
            }
            // Into the member when asked (a row loaded without its setter always is). A walk that promises no
            // setter stops at a row that has only its setter.
            auto load = [store = m_store, setter = m_setter, key = m_key](C& c, const T& value,
                                                                          bool intoMember) {
                if (!intoMember) {
                    setter(c, value);
                } else if (store) {
                    store(c, value);
                } else {
                    throw std::logic_error("Property row \"" + key + "\" loads only through its setter");
                }
            };
            auto get = m_get;
            auto storedDefault = m_default;
            const std::string key = m_key;
            const uint32_t flags = m_flags;
            const bool throughSetter = row.ThroughSetter;
            row.Default = [storedDefault](const C& c) { return PropertyValue(Form::To(storedDefault(c))); };
            row.Read = [=](C& c, const cPropertyBag& bag, bool intoMember) {
                const T fallback = (flags & pfKeepWhenAbsent) ? get(c) : storedDefault(c);
                const PropertyValue read = bag.ReadProperty(key, Form::To(fallback));
                load(c, Form::From(std::get<typename Form::Bag>(read)), intoMember || !throughSetter);
            };
            row.Write = [=](C& c, cPropertyBag& bag) {
                const PropertyValue value = Form::To(get(c));
                if (flags & pfAlwaysWritten) {
                    bag.WriteProperty(key, value);
                } else {
                    bag.WriteProperty(key, value, Form::To(storedDefault(c)));
                }
            };
            if (!m_noNew) {
                auto newValue = m_new ? m_new : m_default;
                row.Init = [=](C& c, bool intoMember) { load(c, newValue(c), intoMember || !throughSetter); };
            }
            if (m_nameGet) {
                row.Get = m_nameGet;
                row.Set = m_nameSet;
            } else if constexpr (Form::ByName) {
                row.Get = nameGet<T>(get);
                if (m_setter) {
                    row.Set = nameSet<T>(m_setter);
                }
            }
            row.Keys = [key](const C&) { return std::vector<std::string>{key}; };
            return row;
        }

    private:
        template <typename F> static std::function<void(C&, const T&)> bind(F f) {
            return [f](C& c, const T& value) { std::invoke(f, c, value); };
        }

        template <typename N> static std::function<PropertyValue(C&)> nameGet(std::function<N(C&)> get) {
            return [get](C& c) { return PropertyValue(PropertyForm::Of<N>::To(get(c))); };
        }
        // False for a value of another kind; a value beyond the property's type is refused with its error.
        template <typename N>
        static std::function<bool(C&, const PropertyValue&, const std::string&)>
        nameSet(std::function<void(C&, const N&)> setter) {
            return [setter](C& c, const PropertyValue& given, const std::string& name) {
                using NameForm = PropertyForm::Of<N>;
                using Bag = typename NameForm::Bag;
                if (const Bag* value = std::get_if<Bag>(&given)) {
                    if (!PropertyForm::FitsByName<NameForm>(*value)) {
                        throw ComError::Standard(ceOverflow, sourceOf(c, name));
                    }
                    setter(c, NameForm::From(*value));
                    return true;
                }
                // A Boolean property also takes a number: anything but 0 is True.
                if constexpr (std::is_same_v<Bag, bool>) {
                    if (const int32_t* number = std::get_if<int32_t>(&given)) {
                        setter(c, *number != 0);
                        return true;
                    }
                }
                return false;
            };
        }

        std::string m_key;
        std::string m_name;
        uint32_t m_flags = pfNone;
        std::function<T(C&)> m_get;
        std::function<void(C&, const T&)> m_store;
        std::function<void(C&, const T&)> m_setter;
        bool m_throughSetter = false;
        std::function<T(const C&)> m_default;
        std::function<T(const C&)> m_new;
        bool m_noNew = false;
        std::function<PropertyValue(C&)> m_nameGet;
        std::function<bool(C&, const PropertyValue&, const std::string&)> m_nameSet;
    };

    // A row of a font object member, kept as TextFont. By default a stored font becomes a new object and a
    // missing one leaves the member's object (see pfFreshFont, pfLocaleCharset).
    class Font {
    public:
        Font(std::string key, ComPtr<_StdFont> C::*member) : m_key(std::move(key)), m_member(member) {}

        template <typename F> Font Let(F setter) && {
            m_setter = [setter](C& c, const ComPtr<_StdFont>& font) { std::invoke(setter, c, font); };
            return std::move(*this);
        }
        // A new control's font, set on the object it has.
        template <typename F> Font New(F value) && {
            m_new = std::move(value);
            return std::move(*this);
        }
        Font With(uint32_t flags) && {
            m_flags |= flags;
            return std::move(*this);
        }

        operator Row() && {
            Row row;
            row.Key = row.Name = m_key;
            row.Flags = m_flags;
            row.ThroughSetter = static_cast<bool>(m_setter);
            const auto member = m_member;
            const auto setter = m_setter;
            const std::string key = m_key;
            const uint32_t flags = m_flags;
            row.Default = [](const C&) { return PropertyValue(TextFont{}); };
            row.Read = [=](C& c, const cPropertyBag& bag, bool intoMember) {
                const ComPtr<_StdFont> current = c.*member;
                const bool stored = bag.Contains(key);
                TextFont font = bag.Read<TextFont>(key, current->Font());
                if (flags & pfLocaleCharset) {
                    font.Charset = LocalisationFN::state().LocaleCharset;
                }
                ComPtr<_StdFont> object = current;
                if (stored || (flags & pfFreshFont)) {
                    object = cStdFont::New(font);
                } else if (flags & pfLocaleCharset) {
                    current->SetCharset(font.Charset);
                }
                if (setter && !intoMember) {
                    setter(c, object);
                } else {
                    c.*member = object;
                }
            };
            row.Write = [=](C& c, cPropertyBag& bag) {
                if (flags & pfAlwaysWritten) {
                    bag.WriteProperty(key, (c.*member)->Font());
                } else {
                    bag.WriteProperty(key, (c.*member)->Font(), TextFont{});
                }
            };
            if (m_new) {
                row.Init = [member, newFont = m_new](C& c, bool) { (c.*member)->SetFont(newFont(c)); };
            }
            row.Keys = [key](const C&) { return std::vector<std::string>{key}; };
            return row;
        }

    private:
        std::string m_key;
        ComPtr<_StdFont> C::*m_member;
        uint32_t m_flags = pfNone;
        std::function<void(C&, const ComPtr<_StdFont>&)> m_setter;
        std::function<TextFont(const C&)> m_new;
    };

    // A member kept in the bag under its key.
    template <typename T, typename D> static Value<T> Field(std::string key, T C::*member, D storedDefault) {
        return Value<T>(
            std::move(key), [member](C& c) { return c.*member; },
            [member](C& c, const T& value) { c.*member = value; }, constant<T>(std::move(storedDefault)));
    }

    // A property the control reaches through a getter (a member function or a function of the control), kept
    // under its key; give it Let (its setter) or Store (how loading sets it).
    template <typename G, typename D> static auto Access(std::string key, G get, D storedDefault) {
        using T = std::decay_t<std::invoke_result_t<G, C&>>;
        return Value<T>(
            std::move(key), [get](C& c) { return T(std::invoke(get, c)); }, {},
            constant<T>(std::move(storedDefault)));
    }

    // Texts kept one key each, the key followed by the index (1 to the count), none by default. The member
    // holds position 0 unused; it is as long as the count when the row is read. By name, where get and set
    // are given, the row is the one text they speak of (the tab strip's selected tab's caption).
    static Row Texts(std::string key, std::vector<std::string> C::*member,
                     std::function<int32_t(const C&)> count, std::function<std::string(C&)> get = {},
                     std::function<void(C&, const std::string&)> set = {}) {
        Row row;
        if (get && set) {
            row.Get = [get](C& c) { return PropertyValue(get(c)); };
            row.Set = [set](C& c, const PropertyValue& given, const std::string&) {
                const std::string* text = std::get_if<std::string>(&given);
                if (text) {
                    set(c, *text);
                }
                return text != nullptr;
            };
        }
        row.Key = row.Name = key;
        row.Default = [](const C&) { return PropertyValue(std::string()); };
        row.Read = [=](C& c, const cPropertyBag& bag, bool) {
            for (int32_t i = 1; i <= count(c); ++i) {
                (c.*member)[static_cast<size_t>(i)] =
                    bag.Read<std::string>(key + std::to_string(i), std::string());
            }
        };
        row.Write = [=](C& c, cPropertyBag& bag) {
            for (int32_t i = 1; i <= count(c); ++i) {
                bag.WriteProperty(key + std::to_string(i), (c.*member)[static_cast<size_t>(i)],
                                  std::string());
            }
        };
        row.Keys = [=](const C& c) {
            std::vector<std::string> keys;
            for (int32_t i = 1; i <= count(c); ++i) {
                keys.push_back(key + std::to_string(i));
            }
            return keys;
        };
        return row;
    }

    cPropertyTable(std::initializer_list<Row> rows, Refused refused = Refused::Raise)
        : m_rows(rows), m_refused(refused) {}

    const std::vector<Row>& Rows() const { return m_rows; }

    // A new control's values, not-stored properties included.
    void Init(C& control, Walk walk = Walk::All) const {
        walkRows(walk, pfReadApart, [&](const Row& row, bool intoMember) {
            if (row.Init) {
                row.Init(control, intoMember);
            }
        });
    }

    void Read(C& control, const cPropertyBag& bag, Walk walk = Walk::All) const {
        walkRows(walk, pfNotStored | pfReadApart,
                 [&](const Row& row, bool intoMember) { read(row, control, bag, intoMember); });
    }

    // Just these keys, in this order, each as its row loads.
    void Read(C& control, const cPropertyBag& bag, std::initializer_list<std::string_view> keys) const {
        for (const std::string_view key : keys) {
            for (const Row& row : m_rows) {
                if (row.Key == key) {
                    read(row, control, bag, !row.ThroughSetter);
                }
            }
        }
    }

    void Write(C& control, cPropertyBag& bag) const {
        for (const Row& row : m_rows) {
            if (!(row.Flags & pfNotStored)) {
                row.Write(control, bag);
            }
        }
    }

    bool Get(C& control, const std::string& name, PropertyValue& value) const {
        const Row* row = named(name);
        if (!row || !row->Get) {
            return false;
        }
        value = row->Get(control);
        return true;
    }

    bool Set(C& control, const std::string& name, const PropertyValue& value) const {
        const Row* row = named(name);
        return row && row->Set && row->Set(control, value, row->Name);
    }

private:
    template <typename T, typename D> static std::function<T(const C&)> constant(D given) {
        if constexpr (std::is_invocable_v<D, const C&>) {
            return [given](const C& c) { return T(std::invoke(given, c)); };
        } else {
            return [value = T(std::move(given))](const C&) { return value; };
        }
    }

    template <typename Step> void walkRows(Walk walk, uint32_t leftOut, Step step) const {
        auto pass = [&](bool setters) {
            for (const Row& row : m_rows) {
                if (!(row.Flags & leftOut) && row.ThroughSetter == setters) {
                    step(row, !setters);
                }
            }
        };
        switch (walk) {
        case Walk::All:
            pass(false);
            pass(true);
            break;
        case Walk::Stored:
            pass(false);
            break;
        case Walk::Setters:
            pass(true);
            break;
        case Walk::AllIntoMembers:
            for (const Row& row : m_rows) {
                if (!(row.Flags & leftOut)) {
                    step(row, true);
                }
            }
            break;
        }
    }

    void read(const Row& row, C& control, const cPropertyBag& bag, bool intoMember) const {
        if (m_refused == Refused::Raise) {
            row.Read(control, bag, intoMember);
            return;
        }
        try {
            row.Read(control, bag, intoMember);
        } catch (const ComError&) {
        }
    }

    // As the host language matches names: without regard to letter case.
    const Row* named(const std::string& name) const {
        const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) {
            return AnsiText::equalNoCase(row.Name, name);
        });
        return found == m_rows.end() ? nullptr : &*found;
    }

    std::vector<Row> m_rows;
    Refused m_refused;
};

} // namespace krWidgets3
