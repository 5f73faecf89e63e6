#pragma once

// The state of the dictation loop.
enum class TarvelState { idle, recording, processing };
