#include "editor/ui/appearancedialogs.h"

#include "editor/texts.h"
#include "settings/colours.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace lumora {

std::optional<EditorFont> QtFontChooser::chooseFont(const EditorFont& initial)
{
    // QFontDialog has no text colour, which the editor's font carries: the dialog is embedded in one of
    // our own with a colour button beside it.
    QDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    dialog.setWindowTitle(editortexts::fontDialogTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* fonts = new QFontDialog(&dialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // The family the editor really shows: a family that is not installed (the first of the application's
    // list, say) would open the dialog on an unrelated font.
    QFont start(initial.family);
    if (initial.pointSize > 0)
        start.setPointSize(initial.pointSize);
    start.setBold(initial.style.bold);
    start.setItalic(initial.style.italic);
    start.setUnderline(initial.style.underline);
    start.setStrikeOut(initial.style.strikeOut);
    const QFontInfo used(start);
    start.setFamily(used.family());
    // The dialog picks its style by name; without one it may land on any style of the family.
    start.setStyleName(used.styleName());
    fonts->setCurrentFont(start);
    layout->addWidget(fonts);
    const QFont shown = fonts->currentFont();

    quint32 colour = initial.colour;
    auto* colourButton = new QPushButton(editortexts::colourButton(), &dialog);
    colourButton->setObjectName(QStringLiteral("fontColourButton"));
    QObject::connect(colourButton, &QPushButton::clicked, &dialog, [&dialog, &colour] {
        const QColor c = QColorDialog::getColor(QColor::fromRgb(colours::toRgb(colour)), &dialog);
        if (c.isValid())
            colour = colours::fromRgb(c.rgb());
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->addButton(colourButton, QDialogButtonBox::ActionRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QFont f = fonts->currentFont();
    // OK without a change leaves the editor as it is.
    if (f == shown && colour == initial.colour)
        return std::nullopt;
    EditorFont out;
    out.family = f.family();
    out.pointSize = f.pointSize() > 0 ? f.pointSize() : int(std::lround(f.pointSizeF()));
    if (out.pointSize <= 0)
        out.pointSize = initial.pointSize;
    out.style = FontStyle{f.bold(), f.italic(), f.underline(), f.strikeOut()};
    out.colour = colour;
    return out;
}

quint32 QtColourChooser::chooseColour(quint32 initial)
{
    const QColor c = QColorDialog::getColor(QColor::fromRgb(colours::toRgb(initial)), m_parent);
    // Cancelled: the dialog still holds the colour it was given.
    return c.isValid() ? colours::fromRgb(c.rgb()) : initial;
}

} // namespace lumora
