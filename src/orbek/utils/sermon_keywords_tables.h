#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

namespace orbek::sermon_keywords {

// A well-known verse reference ("John 3:16") and its themes, in order.
struct VerseRow
{
    std::u16string_view reference;
    std::vector<std::u16string_view> keywords;
};

// A lower-case phrase and the keyword it stands for.
struct PhraseRow
{
    std::u16string_view phrase;
    std::u16string_view keyword;
};

// In table order: the order decides which row a reference takes.
const std::vector<VerseRow>& verseTable();
const std::vector<PhraseRow>& phraseTable();
// Lower-case theological words; membership only.
const std::unordered_set<std::u16string_view>& wordSet();

} // namespace orbek::sermon_keywords
