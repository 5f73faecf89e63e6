#include "engine/core/Request.h"

namespace {
const QByteArray kBearer("Bearer ");
}

void Request::setBearer(const QString& token) {
    request.setRawHeader("Authorization", kBearer + token.toUtf8());
}

QString Request::bearerToken() const {
    const QByteArray header = request.rawHeader("Authorization");
    if (!header.startsWith(kBearer)) {
        return {};
    }
    return QString::fromUtf8(header.mid(kBearer.size()));
}
