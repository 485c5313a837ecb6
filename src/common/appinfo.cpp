#include "common/appinfo.h"

namespace lumora {

QString applicationId() { return QStringLiteral(LUMORA_APP_ID); }

} // namespace lumora
