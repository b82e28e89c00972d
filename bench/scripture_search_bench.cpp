// Keystroke in the Bible panel's search field -> verse cards shown, with the built-in KJV loaded: each
// query is typed one key at a time and every key is timed from the key press to the card list painted
// (the search, the list reset and the paint of the visible cards, all on the UI thread). The longest
// key is how long typing is held up. Goal: p95 under 50 ms, also for a common word such as "the".
//
//   QT_QPA_PLATFORM=offscreen scripture_search_bench [--rounds N]
#include "common/prefs.h"
#include "orbek/services/bible_panel_model.h"
#include "orbek/services/bible_repository.h"
#include "orbek/services/scripture_theme_store.h"
#include "orbek/widgets/scripture/bible_panel.h"
#include "orbek/widgets/scripture/verse_card_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orbek;

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(std::min<double>(values.size() - 1, p * double(values.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 10;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--rounds")
            rounds = args[i + 1].toInt();

    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    prefs.setString("backend_url", "http://127.0.0.1:9");
    BibleRepository repository(prefs, nullptr, dir.filePath("docs"), QStringLiteral(ORBEK_BIN_DIR));
    ScriptureThemeStore themes(prefs);
    auto* model = new BiblePanelModel(repository, prefs, themes);
    BiblePanel panel(model);
    panel.resize(260, 1000);
    panel.show();
    QElapsedTimer loading;
    loading.start();
    while ((model->state() == BiblePanelModel::State::loading || model->isVersionLoading()) &&
           loading.elapsed() < 60000)
        QTest::qWait(10);
    if (model->state() != BiblePanelModel::State::ready || !model->selectedVersion()) {
        std::fprintf(stderr, "the built-in Bible did not load\n");
        return 1;
    }
    std::printf("KJV loaded in %lld ms (%lld verses)\n", loading.elapsed(),
                qlonglong(model->selectedVersion()->verses.size()));

    auto* search = panel.findChild<QLineEdit*>("search");
    auto* list = panel.findChild<VerseCardList*>();
    const QStringList queries = {"John 3:16", "the", "love", "Psalm 23", "for God so loved", "and it came to pass"};
    std::vector<double> all;
    for (const QString& query : queries) {
        std::vector<double> keys;
        int shown = 0;
        for (int round = 0; round < rounds; ++round) {
            search->clear();
            QCoreApplication::processEvents();
            for (const QChar c : query) {
                QElapsedTimer t;
                t.start();
                QTest::keyClick(search, c.toLatin1());
                list->viewport()->repaint(); // the cards reach the screen
                keys.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            shown = list->model()->rowCount();
        }
        all.insert(all.end(), keys.begin(), keys.end());
        std::printf("  %-22s %3d cards: per key median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    qPrintable(QStringLiteral("\"%1\"").arg(query)), shown, percentile(keys, 0.5),
                    percentile(keys, 0.95), percentile(keys, 1));
    }
    std::printf("all keys (%zu): median %.2f ms, p95 %.2f ms, max %.2f ms; goal p95 < 50 ms %s\n", all.size(),
                percentile(all, 0.5), percentile(all, 0.95), percentile(all, 1),
                percentile(all, 0.95) < 50 ? "met" : "MISSED");
    return 0;
}
