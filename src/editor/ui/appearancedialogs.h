#pragma once

#include "editor/appearance.h"

#include <QPointer>
#include <QWidget>

namespace lumora {

/** FontDialog1: QFontDialog with the text colour kept beside it (the dialog has no colour of its own). */
class QtFontChooser : public FontChooser {
public:
    explicit QtFontChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    std::optional<EditorFont> chooseFont(const EditorFont& initial) override;

private:
    QPointer<QWidget> m_parent;
};

/** ColorDialog1: QColorDialog. */
class QtColourChooser : public ColourChooser {
public:
    explicit QtColourChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    quint32 chooseColour(quint32 initial) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace lumora
