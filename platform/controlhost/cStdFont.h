#pragma once

#include "platform/com/ComObject.h"
#include "platform/raster/TextFont.h"

// The standard font object that controls and hosts share: a control's font setter keeps the caller's object
// (so later changes through it reach the control), its getter hands out the control's own.
class _StdFont : public IUnknown {
public:
    static constexpr const char* IID = "controlhost._StdFont";

    virtual TextFont Font() const = 0;
    virtual void SetFont(const TextFont& font) = 0;
    virtual std::string Name() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual double Size() const = 0;
    virtual void SetSize(double points) = 0;
    virtual bool Bold() const = 0;
    virtual void SetBold(bool bold) = 0;
    virtual int16_t Charset() const = 0;
    virtual void SetCharset(int16_t charset) = 0;

protected:
    ~_StdFont() = default;
};

class cStdFont : public ComObject<_StdFont> {
public:
    explicit cStdFont(const TextFont& font = {}) : m_font(font) {}

    static ComPtr<_StdFont> New(const TextFont& font = {}) {
        return ComPtr<_StdFont>(MakeObject<cStdFont>(font));
    }

    TextFont Font() const override { return m_font; }
    void SetFont(const TextFont& font) override { m_font = font; }
    std::string Name() const override { return m_font.Name; }
    void SetName(const std::string& name) override { m_font.Name = name; }
    double Size() const override { return m_font.Size; }
    void SetSize(double points) override { m_font.Size = points; }
    bool Bold() const override { return m_font.Bold(); }
    void SetBold(bool bold) override { m_font.SetBold(bold); }
    int16_t Charset() const override { return m_font.Charset; }
    void SetCharset(int16_t charset) override { m_font.Charset = charset; }

private:
    TextFont m_font;
};
