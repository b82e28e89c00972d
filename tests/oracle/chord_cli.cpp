// Filter for the chord oracle script: each input line "<semitones>\t<text>" gives one output line,
// "chord\t" or "text\t" (what ChordProcessor::isChordLine says) and the text after transposeContent.
#include "orbek/utils/chord_processor.h"

#include <iostream>
#include <string>

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) {
            std::cerr << "expected <semitones>\\t<text>: " << line << '\n';
            return 2;
        }
        const int semitones = std::stoi(line.substr(0, tab));
        const QString text = QString::fromStdString(line.substr(tab + 1));
        std::cout << (orbek::ChordProcessor::isChordLine(text) ? "chord\t" : "text\t")
                  << orbek::ChordProcessor::transposeContent(text, semitones).toStdString() << '\n';
    }
    return 0;
}
