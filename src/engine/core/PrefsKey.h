#pragma once

#include <QLatin1StringView>

// The names of the settings keys, each written here only. Constant expressions, so that they
// are safe to use in other files' static initialisers.
namespace PrefsKey {

inline constexpr QLatin1StringView provider{"provider"};
inline constexpr QLatin1StringView accountBaseURL{"accountBaseURL"};
inline constexpr QLatin1StringView accountEmail{"accountEmail"};
inline constexpr QLatin1StringView cleanupEnabled{"cleanupEnabled"};
inline constexpr QLatin1StringView restoreClipboard{"restoreClipboard"};
inline constexpr QLatin1StringView soundsEnabled{"soundsEnabled"};
inline constexpr QLatin1StringView language{"language"};
inline constexpr QLatin1StringView transcriptionModel{"transcriptionModel"};
inline constexpr QLatin1StringView chatModel{"chatModel"};
inline constexpr QLatin1StringView vocabulary{"vocabulary"};
inline constexpr QLatin1StringView hotkeySpec{"hotkeySpec"};
inline constexpr QLatin1StringView showDashboardOnLaunch{"showDashboardOnLaunch"};
inline constexpr QLatin1StringView advancedExpanded{"advancedExpanded"};
inline constexpr QLatin1StringView labsProvider{"labsProvider"};
inline constexpr QLatin1StringView labsAnswerModeExpiresAt{"labsAnswerModeExpiresAt"};

}  // namespace PrefsKey
