#pragma once

#include "basestring.h"
#include "gui/widget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gui {

class Font;

// A caption drawn with a font inside the widget's rectangle, as one block or
// split into lines at line feeds and, with word wrap, at spaces. Not
// hit-testable: the pointer reaches whatever lies below. Font, size and
// alignment of 0 or null take the skin's.
class Label : public Widget {
    GUI_WIDGET_TYPE(Label, Widget, "Label")
public:
    // Offsets and widths are 32-bit: a long caption or a very wide line must
    // not wrap around and draw the wrong bytes.
    struct Line {
        uint32_t start;
        int width;
    };

    explicit Label(const char* caption = nullptr);
    Label(const char* caption, Font* font, int size);
    ~Label() override;

    void draw() override;
    void setSize(int width, int height) override;
    using Widget::setSize;
    Point getPreferredSize(const Point& hint) const override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void setSkin(Skin* skin) override;
    void updateAutosize() override;
    // Autosized, it fits its text
    Widget* childrenFitter(int) override { return nullptr; }
    void copyData(const Widget* source) override;

    virtual void setCaption(const char* text);
    virtual const char* getCaption() const;
    virtual void setWordWrap(bool on);
    virtual void setFontSize(int size);
    virtual void setAlignment(int align);
    virtual void setFont(Font* font, int size);

    bool isWordWrap() const { return m_wordWrap; }
    int getFontSize() const { return m_fontSize; }
    int getAlignment() const { return m_align; }
    Font* getFont() const { return m_font; }
    // Effective values: the label's own, else the skin's, else the defaults.
    Font* getEffectiveFont() const;
    int getEffectiveFontSize() const;
    int getEffectiveAlignment() const;
    const std::vector<Line>& getLines() const { return m_lines; }

protected:
    void updateLines();
    // Draws the caption (not the skin) then the children.
    void drawCaption();

    base::String m_caption;
    Font* m_font = nullptr;
    int m_fontSize = 0;
    int m_align = 0;
    bool m_wordWrap = false;
    std::vector<Line> m_lines;
    std::unique_ptr<Skin> m_scratch; // one-state skin that carries font, size and alignment to the renderer
};

} // namespace gui
