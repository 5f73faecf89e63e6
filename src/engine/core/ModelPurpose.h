#pragma once

// What a model is for.
enum class ModelPurpose { transcription, cleanup };
