#pragma once

#include <QString>

/** The texts of the documents, the drafts, find and the editor's dialogs the user is shown, word for word. */
namespace lumora::editortexts {

/** Documents and history. */
inline QString savePrompt() { return QStringLiteral("文章已被修改，要保存吗？"); }
inline QString missingFile() { return QStringLiteral("文件不存存!"); }
inline QString importFailed(const QString& path) { return path + QStringLiteral(" 可能已打开"); }
inline QString overwriteQuestion(const QString& path)
{
    return QStringLiteral("该文件: ") + path + QStringLiteral(" 已存在，要覆盖它吗？");
}
inline QString textFileFilter() { return QStringLiteral("文本文件(*.txt)"); }
inline QString lossyOpen() { return QStringLiteral("文件中有无法识别的字符，已显示为“\uFFFD”！"); }
inline QString lossySave() { return QStringLiteral("文件中有无法识别的字符，保存会用“\uFFFD”替换它们，要保存吗？"); }
/** The application's general error messages for a text file that cannot be read or written. */
inline QString cannotOpenFile(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, why);
}
inline QString cannotCreateFile(const QString& path, const QString& why)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(path, why);
}
inline QString cannotOpenType(const QString& path)
{
    return QStringLiteral("%1: not a document type that can be opened").arg(path);
}

/** The open dialog's first filter entry: every type it can open (patterns "*.txt *.doc ..."). */
inline QString allSupportedFilter(const QString& patterns)
{
    return QStringLiteral("所有支持的文件(%1)").arg(patterns);
}
/** The open dialog's filter, its entries for the office converter, and why an import failed. */
inline QString openFilter() { return QStringLiteral("文本文件(*.txt);;Word文件(*.doc);;Word文件(*.docx)"); }
inline QString officeOpenFilter()
{
    return QStringLiteral(";;OpenDocument文件(*.odt);;RTF文件(*.rtf);;WPS文件(*.wps)");
}
inline QString programTimedOut(const QString& program) { return program + QStringLiteral(": did not finish in time"); }
/** A converter that failed: its exit code, then ": " and what it wrote to standard error, when it wrote anything. */
inline QString programFailed(const QString& program, int exitCode, const QString& why)
{
    return program + QStringLiteral(" failed (exit code %1)").arg(exitCode)
        + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
}
inline QString noSuchFile(const QString& path) { return QStringLiteral("no such file: ") + path; }
inline QString cannotImportType(const QString& path)
{
    return QStringLiteral("not a document type that can be imported: ") + path;
}
inline QString catdocMissing() { return QStringLiteral("catdoc is not installed"); }
inline QString notWordDocument() { return QStringLiteral("not a Word document"); }
inline QString notZipFile(const QString& why) { return QStringLiteral("not a zip file: ") + why; }
inline QString noDocumentXml() { return QStringLiteral("no word/document.xml"); }
inline QString documentXmlTooLarge() { return QStringLiteral("word/document.xml is too large"); }
inline QString documentXmlUnpacksTooMuch() { return QStringLiteral("word/document.xml unpacks to too much"); }
inline QString documentXmlCutShort() { return QStringLiteral("word/document.xml is cut short"); }
inline QString documentXmlMalformed() { return QStringLiteral("word/document.xml is not well formed"); }
inline QString officeMissing() { return QStringLiteral("LibreOffice is not installed"); }
inline QString cannotCreateTemporaryFolder(const QString& why)
{
    return QStringLiteral("cannot create a temporary folder: ") + why;
}
inline QString cannotCreate(const QString& path) { return QStringLiteral("cannot create ") + path; }
inline QString officeMadeNoText() { return QStringLiteral("LibreOffice made no text of the document"); }

/** Find and replace. */
inline QString notFound(const QString& w, bool upward)
{
    return QLatin1Char('"') + w + QLatin1Char('"')
        + (upward ? QStringLiteral("没有找到。") : QStringLiteral(" 没有找到。"));
}
inline QString replacing() { return QStringLiteral("正在替换…"); }
/** The end of a replace-onward run that replaced count matches: the count first, then what was not found. */
inline QString replacedThenNotFound(qsizetype count, const QString& notFoundText)
{
    return QStringLiteral("已替换 %1 处。\n").arg(count) + notFoundText;
}
inline QString stopButton() { return QStringLiteral("停止"); }

/** The drafts grid of the main window and the drafts dialog. */
inline QString numberColumn() { return QStringLiteral("No"); }
inline QString subjectColumn() { return QStringLiteral("主题"); }
inline QString summaryColumn() { return QStringLiteral("简述"); }
inline QString idColumn() { return QStringLiteral("ID"); }
inline QString orderColumn() { return QStringLiteral("顺序号"); }
inline QString subjectMissing() { return QStringLiteral("请输入主题内容!"); }
inline QString textMissing() { return QStringLiteral("请输入播音内容!"); }
inline QString deleteQuestion() { return QStringLiteral("真的要删除该记录吗？"); }
/** A draft's subject as the dialog's questions name it; one without a subject is named so. */
inline QString draftName(const QString& subject)
{
    if (subject.trimmed().isEmpty())
        return QStringLiteral("（无主题）");
    return QStringLiteral("“") + subject + QStringLiteral("”");
}
/** The delete question, naming the draft it deletes. */
inline QString deleteDraftQuestion(const QString& subject)
{
    return deleteQuestion() + QStringLiteral("\n\n主题：") + draftName(subject);
}
/** Asked when the dialog leaves a draft whose text was edited and not saved. */
inline QString unsavedDraftQuestion(const QString& subject)
{
    return QStringLiteral("稿件") + draftName(subject) + QStringLiteral("的内容已被修改，要保存吗？");
}
inline QString insertRoleMenu() { return QStringLiteral("插入朗读角角"); }

/** The date dialog's default line, before the date formatted with the saved type. */
inline QString defaultDateFormat() { return QStringLiteral("默认格式是："); }

/** The font dialog. */
inline QString fontDialogTitle() { return QStringLiteral("字体"); }
inline QString colourButton() { return QStringLiteral("颜色(&C)..."); }

} // namespace lumora::editortexts
