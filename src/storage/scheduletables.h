#pragma once

class QSqlDatabase;

namespace lumora {

/**
 * The tables of the scheduled playout, schedule and schedulelog, with the log's index, created in a file
 * made before them (as the order indexes are). Nothing else of the file changes. Returns false when they
 * are missing and could not be created (a read-only or busy file); the rest of Lumora goes on without them.
 */
bool addScheduleTables(const QSqlDatabase& db);

} // namespace lumora
