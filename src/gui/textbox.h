#pragma once

#include "basestring.h"
#include "gui/widget.h"

#include <memory>
#include <string>
#include <vector>

namespace gui {

class Font;

// Text entry on one line or several: a caret, a selection made with the mouse
// or with Shift and the arrows, typing, deletion, a read-only mode, a suffix
// drawn after the text, a hint shown while empty and unfocused, and submit
// modes that turn Return (1) or also the loss of focus (2) into eventSubmit.
// Positions are byte indices into the UTF-8 text; editing keys step over
// whole characters.
class Textbox : public Widget {
    GUI_WIDGET_TYPE(Textbox, Widget, "Textbox")
public:
    Textbox();
    ~Textbox() override;

    void draw() override;
    void setPosition(int x, int y) override;
    using Widget::setPosition;
    void setSize(int width, int height) override;
    using Widget::setSize;
    Point getPreferredSize(const Point& hint) const override;
    void initialise(Root* root, const PropertyMap& properties) override;
    void onMouseButton(const Point& local, int pressed, int released) override;
    void onMouseMove(const Point& last, const Point& now, int buttons) override;
    void onKey(int key, int character, int modifiers) override;
    void onLostFocus() override;
    void copyData(const Widget* source) override;

    void setText(const char* text);
    const char* getText() const { return m_text.get(); }
    int getLength() const { return m_length; }
    // Replaces the selection, or inserts at the caret; nothing when read-only.
    void insertText(const char* text);
    // Caret at position with a selection of length reaching from it (negative:
    // to its left); with extend and no length the selection keeps its anchor.
    void select(int position, int length, bool extend);
    int getCaret() const { return m_caret; }
    int getSelectionLength() const { return m_selection; }
    const char* getSelectedText();
    const Rect& getCaretRect() const { return m_caretRect; }
    const Point& getTextOffset() const { return m_textOffset; }
    int getLineCount() const { return (int)m_lines.size() + 1; }
    int getLineIndex(int position) const;
    int positionAt(const Point& local) const;
    void scrollToCaret(bool atEnd);

    void setMultiline(bool on) { m_multiline = on; }
    void setReadOnly(bool on) { m_readOnly = on; }
    void setPassword(char c) { m_password = c; }
    void setSubmit(int mode) { m_submit = mode; }
    void setSuffix(const char* text) { m_suffix = text; }
    void setHint(const char* text) { m_hint = text; }
    void setSelectionColour(int colour) { m_selectionColour = colour; }
    bool isMultiline() const { return m_multiline; }
    bool isReadOnly() const { return m_readOnly; }
    char getPassword() const { return m_password; }
    int getSubmit() const { return m_submit; }
    const char* getSuffix() const { return m_suffix.c_str(); }
    const char* getHint() const { return m_hint.c_str(); }

    Delegate<void(Textbox*, const char*)> eventChanged;
    Delegate<void(Textbox*)> eventSubmit;

protected:
    Font* font() const;
    int fontSize() const;
    int lineHeight() const;
    Point baseOffset() const;
    // Width of text[from, from + bytes) as drawn (masked in password boxes)
    int measure(int from, int bytes) const;
    int previousCharacter(int index) const;
    int nextCharacter(int index) const;
    void buildLines();
    void removeBytes(int from, int to);
    void submit();
    Point drawRun(const Point& pen, int from, int bytes, int colour);

    std::unique_ptr<char[]> m_text;
    int m_capacity = 16;
    int m_length = 0;
    int m_caret = 0;
    int m_selection = 0;
    Rect m_caretRect;
    int m_selectionColour = (int)0x80ffff00;
    bool m_multiline = false;
    bool m_readOnly = false;
    char m_password = 0;
    base::String m_suffix;
    int m_dragAnchor = 0;
    Point m_textOffset;
    int m_submit = 0;
    base::String m_hint;
    std::unique_ptr<std::string> m_selectedText;
    std::vector<int> m_lines;
};

} // namespace gui
