#pragma once

// The colour and icon of an overlay message.
enum class OverlayTone { success, warning, failure };
