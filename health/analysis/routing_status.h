#pragma once

#include <QString>

namespace health
{

// The four health statuses of the Routing page's tree nodes, compared as exact texts. The checks of
// the analysis give their entries status words of their own.
struct RoutingStatus final
{
    RoutingStatus() = delete;

    static inline const QString HEALTHY = QStringLiteral("healthy");
    static inline const QString WARNING = QStringLiteral("warning");
    static inline const QString ERROR = QStringLiteral("error");
    static inline const QString INFO = QStringLiteral("info");
};

} // namespace health
