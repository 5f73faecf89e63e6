#include <gtest/gtest.h>

#include <vector>

#include "QtPrinters.h"
#include "engine/transcription/ModelResolver.h"

namespace {

struct Case {
    const char* name;
    ModelPurpose purpose;
    Provider provider;
    QStringList available;
    QString current;
    std::optional<QString> expected;
};

constexpr auto T = ModelPurpose::transcription;
constexpr auto C = ModelPurpose::cleanup;

}  // namespace

TEST(ModelResolver, Resolve) {
    const std::vector<Case> cases = {
        {"nothing offered", T, Provider::groq, {}, "whisper-large-v3", std::nullopt},
        {"only blank ids", C, Provider::groq, {" ", "\n", ""}, " ", std::nullopt},
        {"current kept in the offered spelling",
         T,
         Provider::groq,
         {" whisper-large-v3 ", "whisper-large-v3-turbo"},
         "Whisper-Large-V3\n",
         "whisper-large-v3"},
        {"current kept whatever its kind",
         C,
         Provider::groq,
         {"openai/gpt-oss-120b", "whisper-large-v3"},
         "whisper-large-v3",
         "whisper-large-v3"},
        {"an exact match of the second preference",
         T,
         Provider::groq,
         {"distil-whisper-large-v3-en", "whisper-large-v3"},
         "whisper-retired",
         "whisper-large-v3"},
        {"the first preference wins over a later one",
         T,
         Provider::groq,
         {"whisper-large-v3", "whisper-large-v3-turbo"},
         "",
         "whisper-large-v3-turbo"},
        {"family fallback",
         T,
         Provider::groq,
         {"distil-whisper-x", "whisper-big-x"},
         "",
         "whisper-big-x"},
        {"smaller parameter count wins",
         C,
         Provider::groq,
         {"llama-4-70b-chat", "llama-4-8b-chat"},
         "",
         "llama-4-8b-chat"},
        {"a count beats no count",
         C,
         Provider::groq,
         {"llama-xl", "llama-x", "llama-90b"},
         "",
         "llama-90b"},
        {"without counts the shorter id wins",
         C,
         Provider::groq,
         {"gemma-long-name", "gemma-one"},
         "",
         "gemma-one"},
        {"equal length sorts by text",
         C,
         Provider::groq,
         {"gemma-b2", "gemma-a2", "Gemma-c2"},
         "",
         "Gemma-c2"},
        {"8x7 is no count", C, Provider::groq, {"mixtral-8x7b", "mixtral-x"}, "", "mixtral-x"},
        {"smallest count within one id",
         C,
         Provider::groq,
         {"qwen-72b-3b", "qwen-4b"},
         "",
         "qwen-72b-3b"},
        {"guard models are skipped first",
         C,
         Provider::groq,
         {"llama-guard-4-12b", "gemma2-9b-it"},
         "",
         "gemma2-9b-it"},
        {"only guard models left",
         C,
         Provider::groq,
         {"meta-llama/llama-guard-4-12b", "whisper-large-v3"},
         "",
         "meta-llama/llama-guard-4-12b"},
        {"upper-case markers are found",
         C,
         Provider::openai,
         {"GPT-4o-mini-TTS", "gpt-4o-mini-2024"},
         "",
         "gpt-4o-mini-2024"},
        {"nothing matches", C, Provider::openai, {"text-davinci-003"}, "", std::nullopt},
        {"OpenAI transcription",
         T,
         Provider::openai,
         {"whisper-1", "gpt-4o-transcribe", "gpt-4o-mini-transcribe-2025"},
         "gone",
         "gpt-4o-mini-transcribe-2025"},
        {"OpenAI cleanup exact before longer",
         C,
         Provider::openai,
         {"gpt-4o-mini-2024-07-18", "gpt-4o-mini", "gpt-4o-mini-transcribe"},
         "",
         "gpt-4o-mini"},
        {"hosted service has no preferences",
         C,
         Provider::dovraneTarvel,
         {"gpt-4o-mini"},
         "",
         std::nullopt},
        {"hosted service keeps an offered current",
         T,
         Provider::dovraneTarvel,
         {"house-model"},
         "House-Model",
         "house-model"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelResolver::resolve(c.purpose, c.provider, c.available, c.current), c.expected)
            << c.name;
    }
}

TEST(ModelResolver, Preferences) {
    EXPECT_EQ(ModelResolver::preferences(T, Provider::groq).first(),
              QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_EQ(ModelResolver::preferences(C, Provider::groq).size(), 9);
    EXPECT_EQ(ModelResolver::preferences(C, Provider::openai).last(), QStringLiteral("gpt-4o"));
    EXPECT_EQ(ModelResolver::preferences(T, Provider::openai).size(), 3);
    EXPECT_TRUE(ModelResolver::preferences(T, Provider::dovraneTarvel).isEmpty());
    EXPECT_EQ(ModelResolver::nonChatMarkers().size(), 16);
}
