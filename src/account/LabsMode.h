#pragma once

// What a Labs request asks for.
enum class LabsMode { answer, reply, rewrite };
