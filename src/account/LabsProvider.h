#pragma once

// The chat service a Labs request goes to.
enum class LabsProvider { claude, chatgpt };
