// libFuzzer target for the find routine: the input's first byte picks the options, the next bytes up to a
// 0xFF byte are the search text, the rest the text searched (both as UTF-8, and so with every kind of
// character). A match must lie inside the text and hold the search text; a replace-onward run must leave
// the text a step-by-step run leaves.
#include "../editor/fakefindview.h"
#include "editor/find.h"

#include "common/prompter.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace lumora;
using lumora::test::FakeFindView;

namespace {

class SilentPrompter : public Prompter {
public:
    void warning(const QString&) override {}
    void information(const QString&) override {}
    bool confirm(const QString&) override { return false; }
    void plain(const QString&) override {}
    void error(const QString&) override {}
    void errorWithCaption(const QString&, const QString&) override {}
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString folderName(const QString&, const QString&) override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype cut = rest.indexOf('\xFF');
    const QString w = QString::fromUtf8(cut < 0 ? rest.left(4) : rest.left(cut));
    const QString h = QString::fromUtf8(cut < 0 ? rest.mid(4) : rest.mid(cut + 1));
    const qsizetype caret = h.isEmpty() ? 0 : qsizetype(flags) * 7 % (h.size() + 1);
    const bool whole = flags & 1;
    for (const bool upward : {false, true}) {
        const auto m = upward ? findtext::searchUp(h, caret, w, whole) : findtext::searchDown(h, caret, w, whole);
        if (m && (m->start < 0 || m->start + m->length > h.size() || h.sliced(m->start, m->length) != w))
            std::abort();
        if (m && !upward && m->start < caret)
            std::abort();
        if (m && upward && m->start + m->length > caret)
            std::abort();
    }

    // 替换以下 in one pass against the repeated single step, on a short text.
    if (h.size() > 160 || w.isEmpty())
        return 0;
    const QString r = QStringLiteral("x") + w.left(1);
    FakeFindView once;
    once.body = h;
    once.selStart = caret;
    once.opts = FindOptions{bool(flags & 2), bool(flags & 4), bool(flags & 8), whole};
    FakeFindView steps = once;
    SilentPrompter prompter;
    Find fast(once, prompter);
    fast.SpeedButton4Click(w, r);
    Find slow(steps, prompter);
    slow.setReplaceAllActive(true);
    for (int n = 0; slow.replaceAllActive(); ++n) {
        if (n > 2000)
            std::abort();
        slow.step(w, r);
    }
    if (once.body != steps.body || once.selStart != steps.selStart || once.selLength != steps.selLength)
        std::abort();
    return 0;
}
