#include "support/widgetaudit.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <functional>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeView>

namespace lumora::test {

namespace {

bool hasChinese(const QString& text)
{
    // Goes by code points, not UTF-16 units, so that a rare character stored as a surrogate pair
    // still shows its script. Chinese punctuation, such as a full-width comma, is not of the Han
    // script and does not count.
    for (char32_t c : text.toUcs4()) {
        if (QChar::script(c) == QChar::Script_Han)
            return true;
    }
    return false;
}

// The names that stay as they are in a Chinese interface, each with why.
const QList<QRegularExpression>& allowedNames()
{
    static const QList<QRegularExpression> names = [] {
        const char* patterns[] = {
            // web and e-mail addresses, paths and file names are what they are
            R"((?:https?|ftp|file|mailto):\S+)",
            R"(\bwww\.\S+)",
            R"(\S+@\S+\.\w+)",
            R"(\S*[/\\]\S+)",
            R"(\S+\.(?:ini|dat|wav|mp3|txt|docx?|wps|odt|rtf|html?|pdf)\b)",
            // key names, as the keyboard labels them
            R"((?:\b(?:Ctrl|Shift|Alt)\+)+\w+)",
            R"(\bF\d{1,2}\b)",
            // sound formats, text encodings and units, as the files and the desktop name them
            R"(\b(?:MP3|WAV|PCM|UTF-8|GB18030|GBK|Mono|Stereo)\b)",
            R"((?<![A-Za-z])\d*\s*(?:kHz|Hz|kbps|Bit|bit|ms|dB|KB|MB|GB)(?![A-Za-z]))",
            // the grids' column captions "No" and "ID", which the drafts and announcement tables have always
            // shown and users know them by
            R"(^(?:No|ID)$)",
            // a language's name in the language, in the list of the windows' languages
            R"(^English$)",
            // the program's own name and the speech engines it names
            R"(\bLumora\b)",
            R"(\bespeak-ng\b)",
            R"(\bspeech-dispatcher\b)",
        };
        QList<QRegularExpression> list;
        for (const char* p : patterns)
            list.append(QRegularExpression(QString::fromUtf8(p), QRegularExpression::CaseInsensitiveOption));
        return list;
    }();
    return names;
}

QString plainText(const QString& text)
{
    // The markup goes first because HTML entities start with '&': with the marks removed before,
    // "&nbsp;" would turn into the letters "nbsp;".
    QString t = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    return t.remove(QLatin1Char('&'));
}

// A widget that Qt builds inside one of its own (a spin box's line edit, a combo box's popup, a tab
// bar's scroll buttons, a line edit's clear button): its texts are Qt's.
bool insideQtControl(const QWidget* w, const QWidget* root)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)
            || qobject_cast<const QTabBar*>(p) || qobject_cast<const QHeaderView*>(p)
            || qobject_cast<const QScrollBar*>(p) || qobject_cast<const QCalendarWidget*>(p)
            || qobject_cast<const QLineEdit*>(p))
            return true;
        // Tested after the casts, so the children of a root that is itself a combo box or spin box
        // count as Qt's too.
        if (p == root)
            break;
    }
    return false;
}

bool isStandardButton(const QWidget* w)
{
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    const auto* box = w->parentWidget() ? qobject_cast<const QDialogButtonBox*>(w->parentWidget()) : nullptr;
    // A button added to the box with a text of its own gives NoButton here and stays in the audit.
    // standardButton takes a non-const pointer, hence the cast.
    return button && box && box->standardButton(const_cast<QAbstractButton*>(button)) != QDialogButtonBox::NoButton;
}

bool isOwn(const QWidget* w, const QWidget* root)
{
    if (w == root)
        return true;
    return !w->objectName().startsWith(QLatin1String("qt_")) && !insideQtControl(w, root) && !isStandardButton(w);
}

QString nameOf(const QObject* o)
{
    return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
}

QList<QWidget*> ownVisibleWidgets(QWidget* root)
{
    QList<QWidget*> widgets{root};
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // isVisibleTo asks whether w would show if root did, so a window that was never shown can
        // be audited. Dialogs and menus below root are windows of their own and stay out; root
        // itself is in the list without a test.
        if (!w->isWindow() && w->isVisibleTo(root) && isOwn(w, root))
            widgets.append(w);
    }
    return widgets;
}

void addText(QStringList& out, const QObject* o, const char* what, const QString& text)
{
    // arg with several strings fills all places in one pass, so a "%1" inside the text stays as it
    // is.
    if (!text.trimmed().isEmpty())
        out.append(QStringLiteral("%1 %2: %3").arg(nameOf(o), QLatin1String(what), text));
}

void addWidgetTexts(QStringList& out, const QWidget* w)
{
    if (w->isWindow())
        addText(out, w, "windowTitle", w->windowTitle());
    addText(out, w, "toolTip", w->toolTip());
    addText(out, w, "whatsThis", w->whatsThis());
    addText(out, w, "statusTip", w->statusTip());
    addText(out, w, "accessibleName", w->accessibleName());
    addText(out, w, "accessibleDescription", w->accessibleDescription());
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        addText(out, w, "text", b->text());
    if (const auto* l = qobject_cast<const QLabel*>(w))
        addText(out, w, "text", l->text());
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        addText(out, w, "title", g->title());
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        addText(out, w, "placeholderText", e->placeholderText());
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) {
        addText(out, w, "placeholderText", e->placeholderText());
        // What stands in an editable field is the user's content; only a read-only view shows text
        // of the program.
        if (e->isReadOnly())
            addText(out, w, "text", e->toPlainText());
    }
    if (const auto* e = qobject_cast<const QTextEdit*>(w)) {
        addText(out, w, "placeholderText", e->placeholderText());
        if (e->isReadOnly())
            addText(out, w, "text", e->toPlainText());
    }
    if (const auto* s = qobject_cast<const QSpinBox*>(w)) {
        addText(out, w, "prefix", s->prefix());
        addText(out, w, "suffix", s->suffix());
    }
    if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w))
        addText(out, w, "specialValueText", s->specialValueText());
    if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i)
            addText(out, w, "item", c->itemText(i));
    }
    if (const auto* t = qobject_cast<const QTabWidget*>(w)) {
        for (int i = 0; i < t->count(); ++i) {
            addText(out, w, "tab", t->tabText(i));
            addText(out, w, "tabToolTip", t->tabToolTip(i));
        }
    }
    if (const auto* t = qobject_cast<const QToolBox*>(w)) {
        for (int i = 0; i < t->count(); ++i)
            addText(out, w, "item", t->itemText(i));
    }
    QHeaderView* header = nullptr;
    if (const auto* v = qobject_cast<const QTableView*>(w))
        header = v->horizontalHeader();
    else if (const auto* v = qobject_cast<const QTreeView*>(w))
        header = v->header();
    // isHidden is true only for a header hidden explicitly, so the captions are read even while
    // the window is not on screen. A view has no header model until it is given a model.
    if (header && !header->isHidden() && header->model()) {
        for (int i = 0; i < header->count(); ++i) {
            if (!header->isSectionHidden(i))
                addText(out, w, "header", header->model()->headerData(i, Qt::Horizontal).toString());
        }
    }
}

void addActionTexts(QStringList& out, const QAction* a)
{
    if (a->isSeparator())
        return;
    addText(out, a, "text", a->text());
    // Qt makes a tooltip from the text when none is set: the same text, no need to name it twice.
    QString plain = a->text();
    plain.remove(QLatin1Char('&'));
    // For the text "&Open" the tooltip Qt makes is "Open", which equals plain and adds no entry.
    if (a->toolTip() != plain.trimmed() && a->toolTip() != plain)
        addText(out, a, "toolTip", a->toolTip());
    addText(out, a, "statusTip", a->statusTip());
    addText(out, a, "whatsThis", a->whatsThis());
}

// An action that a Qt control makes for itself (a line edit's clear button).
bool isQtAction(const QAction* a, const QWidget* root)
{
    if (a->objectName().startsWith(QLatin1String("qt_")) || a->objectName().startsWith(QLatin1String("_q_")))
        return true;
    const auto* owner = qobject_cast<const QWidget*>(a->parent());
    // Past the name prefixes, an action whose parent is no widget counts as the program's own, and
    // so does one whose parent is root, even when root is a line edit.
    return owner && owner != root && (!isOwn(owner, root) || qobject_cast<const QLineEdit*>(owner));
}

bool isField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
           || qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w)
           || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w)
           || qobject_cast<const QAbstractItemView*>(w);
}

// The layout that holds w directly, searched from the layout of w's parent down.
QLayout* layoutHolding(QLayout* layout, const QWidget* w, int* index)
{
    // The recursion hands null for widgets and spacers, which hold no inner layout. index is
    // written only on a hit and then counts within the layout returned.
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w) {
            *index = i;
            return layout;
        }
        if (QLayout* inner = layoutHolding(item->layout(), w, index))
            return inner;
    }
    return nullptr;
}

// The control a label stands in front of: the next one in its row, else the one under it.
QWidget* fieldAfter(const QLabel* label)
{
    int index = -1;
    QLayout* layout = label->parentWidget() ? layoutHolding(label->parentWidget()->layout(), label, &index) : nullptr;
    if (!layout)
        return nullptr;
    QWidget* next = nullptr;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        // The spans are stepped over: a label at row 2, column 0 that covers two columns looks at
        // (2, 2), then at (3, 0). Any widget on the right settles it, so with a button there the
        // cell below is not tried and the label has no field.
        if (QLayoutItem* right = grid->itemAtPosition(row, column + columns); right && right->widget())
            next = right->widget();
        else if (QLayoutItem* below = grid->itemAtPosition(row + rows, column); below && below->widget())
            next = below->widget();
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = 0;
        QFormLayout::ItemRole role = QFormLayout::LabelRole;
        form->getItemPosition(index, &row, &role);
        if (QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole); role == QFormLayout::LabelRole && field)
            next = field->widget();
    } else if (qobject_cast<QBoxLayout*>(layout) && index + 1 < layout->count()) {
        // The next item in the layout's order, for rows and columns alike; a spacer or an inner
        // layout has no widget and gives null.
        next = layout->itemAt(index + 1)->widget();
    }
    return next && isField(next) ? next : nullptr;
}

// What collect finds on root with each page of its tab widgets in front in turn; the pages shown before
// are shown again afterwards.
QStringList onEveryTab(QWidget* root, const std::function<QStringList()>& collect)
{
    // Each tab widget is turned through by itself while the others keep their page: with 3 and 4
    // visible pages collect runs 1 + 3 + 4 = 8 times, not once for each combination. Turning pages
    // emits currentChanged, so connected slots run as well.
    QStringList found = collect();
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(root))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            found += collect();
        }
        tabs->setCurrentIndex(current);
    }
    // Widgets outside the tabs turn up in every run. Equal entries from different widgets fold
    // into one too.
    found.removeDuplicates();
    return found;
}

} // namespace

QStringList labelsWithoutBuddy(QWidget* root)
{
    return onEveryTab(root, [root] {
        QStringList missing;
        for (QWidget* w : ownVisibleWidgets(root)) {
            const auto* label = qobject_cast<const QLabel*>(w);
            if (!label || label->text().trimmed().isEmpty())
                continue;
            // A buddy that is some other widget is reported just like a missing one.
            if (QWidget* field = fieldAfter(label); field && label->buddy() != field)
                missing.append(QStringLiteral("%1 -> %2").arg(nameOf(label), nameOf(field)));
        }
        return missing;
    });
}

bool isEnglishOnly(const QString& text)
{
    QString t = plainText(text);
    // One Chinese character is enough to pass, whatever English stands beside it. Otherwise the
    // letters left over decide: "44100 Hz" leaves none and passes, "Volume 10 dB" leaves "Volume"
    // and is English only.
    if (hasChinese(t))
        return false;
    for (const QRegularExpression& name : allowedNames())
        t.remove(name);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return t.contains(latin);
}

QStringList ownTexts(QWidget* root)
{
    QStringList out = onEveryTab(root, [root] {
        QStringList texts;
        for (QWidget* w : ownVisibleWidgets(root))
            addWidgetTexts(texts, w);
        return texts;
    });
    // Menus are shown only when opened: every action and menu of root counts.
    for (QMenu* m : root->findChildren<QMenu*>())
        addText(out, m, "title", m->title());
    // Added after onEveryTab, so its removal of duplicates does not reach these entries.
    for (QAction* a : root->findChildren<QAction*>()) {
        if (!isQtAction(a, root))
            addActionTexts(out, a);
    }
    return out;
}

QStringList englishOnlyTexts(QWidget* root)
{
    QStringList found;
    for (const QString& entry : ownTexts(root)) {
        // Cuts at the first ": ", the one addText puts in, so a text with a colon of its own stays
        // whole: "saveButton text: Save: now" gives "Save: now".
        const QString text = entry.mid(entry.indexOf(QStringLiteral(": ")) + 2);
        if (isEnglishOnly(text))
            found.append(entry);
    }
    return found;
}

QList<UiText> uiTexts()
{
    QFile file(qEnvironmentVariable("LUMORA_BUILD_DIR") + QStringLiteral("/translations/lumora_source.ts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<UiText> texts;
    QXmlStreamReader xml(&file);
    UiText text;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"name") {
            text.context = xml.readElementText();
        } else if (xml.name() == u"message") {
            text.source.clear();
            text.comment.clear();
        } else if (xml.name() == u"source") {
            text.source = xml.readElementText();
        } else if (xml.name() == u"comment") {
            text.comment = xml.readElementText();
        } else if (xml.name() == u"translation") {
            xml.skipCurrentElement();
            if (hasChinese(text.source))
                texts.append(text);
        }
    }
    return xml.hasError() ? QList<UiText>() : texts;
}

namespace {

QString textOfEntry(const QString& entry) { return entry.mid(entry.indexOf(QStringLiteral(": ")) + 2); }

} // namespace

QStringList untranslatedUiTexts(QWidget* root, const QList<UiText>& texts)
{
    // A window's .ui texts have its class's name as their context; the same words elsewhere (a grid's
    // caption that the code sets) are another text.
    const QString context = QString::fromLatin1(root->metaObject()->className()).section(QStringLiteral("::"), -1);
    QSet<QString> translated;
    for (const UiText& t : texts) {
        if (t.context != context)
            continue;
        const QString shown =
            QCoreApplication::translate(t.context.toUtf8().constData(), t.source.toUtf8().constData(),
                                        t.comment.isEmpty() ? nullptr : t.comment.toUtf8().constData());
        if (shown != t.source)
            translated.insert(t.source);
    }
    QStringList found;
    for (const QString& entry : ownTexts(root)) {
        if (translated.contains(textOfEntry(entry)))
            found.append(entry);
    }
    return found;
}

QStringList chineseTextsFromCode(QWidget* root, const QList<UiText>& texts)
{
    QSet<QString> sources;
    for (const UiText& t : texts)
        sources.insert(t.source);
    QStringList found;
    for (const QString& entry : ownTexts(root)) {
        const QString text = textOfEntry(entry);
        if (hasChinese(text) && !sources.contains(text))
            found.append(entry);
    }
    return found;
}

QStringList controlsWithoutAccessibleName(QWidget* root)
{
    return onEveryTab(root, [root] {
        QSet<const QWidget*> buddies;
        for (const QLabel* label : root->findChildren<QLabel*>()) {
            // A label without text gives its buddy nothing to be called by.
            if (label->buddy() && !label->text().isEmpty())
                buddies.insert(label->buddy());
        }
        QStringList missing;
        for (QWidget* w : ownVisibleWidgets(root)) {
            // The TabFocus bit is part of StrongFocus and WheelFocus but not of ClickFocus. A
            // widget with a focus proxy passes the focus on, so the proxy is the one to need a
            // name.
            if (w == root || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                continue;
            const auto* button = qobject_cast<const QAbstractButton*>(w);
            const auto* label = qobject_cast<const QLabel*>(w); // a link label
            const bool named = !w->accessibleName().trimmed().isEmpty() || buddies.contains(w)
                               || (button && !plainText(button->text()).trimmed().isEmpty())
                               || (label && !plainText(label->text()).trimmed().isEmpty());
            if (!named)
                missing.append(QStringLiteral("%1 (%2)").arg(nameOf(w), QLatin1String(w->metaObject()->className())));
        }
        return missing;
    });
}

QStringList tabSteps(QWidget* from, int steps)
{
    // from itself is not in the result; the first name is where the first Tab leads.
    from->setFocus(Qt::OtherFocusReason);
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget* focused = QApplication::focusWidget();
        // The list can be shorter than steps: if the second press leaves nothing focused, it ends
        // with an empty second entry and the third turn stops here.
        if (!focused)
            break;
        // As the keyboard delivers it: a spin box or a time box takes Tab for its own fields first.
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // A spin box's line edit stands for its spin box, a tab widget's bar for the tab widget.
        while (now && now->objectName().startsWith(QLatin1String("qt_")) && now->parentWidget())
            now = now->parentWidget();
        // A time box that moves between its own fields keeps the focus, so its name can come
        // several times in a row.
        names.append(now ? nameOf(now) : QString());
    }
    return names;
}

} // namespace lumora::test
