// Build-time tool: makes the delivered draft.dat from SQL files.
// Usage: lumora_makedb OUTPUT FILE.sql...
// The statements of each file run in order in one transaction; the output is replaced only when all
// of them succeed.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <cstdio>

namespace {

// Splits a script into statements at ';' outside quoted texts and comments; comments are dropped.
QStringList splitStatements(const QString& script)
{
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        // The line break that ends the comment is put back, so that the words on both sides stay
        // apart: "a--x" with "b" on the next line gives a, a line break and b. The inner loop
        // leaves i on the break, and the outer loop then steps past it.
        if (c == u'-' && i + 1 < n && script.at(i + 1) == u'-') {
            while (i < n && script.at(i) != u'\n')
                ++i;
            current += u'\n';
            continue;
        }
        if (c == u'\'' || c == u'"') {
            // A quoted text runs to the next lone quote; a doubled quote stands for itself.
            current += c;
            for (++i; i < n; ++i) {
                current += script.at(i);
                if (script.at(i) == c) {
                    // Both quotes of a pair are taken at once, so 'it''s; so' runs on to its last
                    // quote and the ';' inside splits nothing.
                    if (i + 1 < n && script.at(i + 1) == c) {
                        current += script.at(++i);
                        continue;
                    }
                    break;
                }
            }
            continue;
        }
        if (c == u';') {
            // An empty stretch between two ';' gives no statement.
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // The last statement needs no ';' after it.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

int fail(const QString& text)
{
    std::fprintf(stderr, "lumora_makedb: %s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2)
        return fail(QStringLiteral("usage: lumora_makedb OUTPUT FILE.sql..."));
    const QString output = args.first();
    const QString temporary = output + QStringLiteral(".part");
    // SQLite would open a leftover file with the tables already in it, so a run starts by deleting
    // it.
    QFile::remove(temporary);

    int status = 0;
    {
        // db and query live in this block because removeDatabase needs the connection to be out of
        // use when it is called.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedb"));
        db.setDatabaseName(temporary);
        if (!db.open())
            return fail(db.lastError().text());
        QSqlQuery query(db);
        for (const QString& file : args.mid(1)) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                status = fail(file + QStringLiteral(": ") + f.errorString());
                break;
            }
            const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));
            // Each file has its own transaction, yet a failure in a later file also discards the
            // earlier ones, since the whole temporary file is deleted below.
            db.transaction();
            for (const QString& statement : statements) {
                if (!query.exec(statement)) {
                    status = fail(file + QStringLiteral(": ") + query.lastError().text() + QStringLiteral("\n  in: ") +
                                  statement);
                    break;
                }
            }
            // After a failed statement the commit is not tried. When the commit itself fails,
            // status is still 0, and only then is the connection's error reported.
            if (status != 0 || !db.commit()) {
                db.rollback();
                if (status == 0)
                    status = fail(file + QStringLiteral(": ") + db.lastError().text());
                break;
            }
        }
        // Releases the last statement before the connection is closed.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("makedb"));
    if (status != 0) {
        QFile::remove(temporary);
        return status;
    }
    // QFile::rename does not overwrite an existing file, so the old output has to go first.
    QFile::remove(output);
    if (!QFile::rename(temporary, output))
        return fail(QStringLiteral("cannot write ") + output);
    return 0;
}
