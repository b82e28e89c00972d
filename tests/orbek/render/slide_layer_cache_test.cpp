/*
 * Checks a cache of drawn slide layers in two steps: first the key, made from target size and
 * slide alone, then the store, which draws through the renderer passed to it. The key ties them
 * together: a slide with an empty key is drawn but not kept. The store's bound is set to two
 * layers, so the order of the calls decides which layer is dropped.
 */
#include "orbek/render/slide_layer_cache.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

using namespace orbek;

namespace {

SlideContent textSlide(const char* text)
{
    SlideContent slide;
    slide.elements = Json::array({Json{{"id", "elem_1"}, {"type", "text"}, {"content", text}, {"px", 100},
                                       {"py", 100}, {"sw", 1700}, {"sh", 600}, {"fontSize", 120}}});
    return slide;
}

QString writeImage(const QTemporaryDir& dir, const QColor& colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath("picture.png");
    // ASSERT_TRUE can't stand in a function that returns a value, so a failed save is recorded
    // here and the path still returned.
    EXPECT_TRUE(image.save(path));
    return path;
}

} // namespace

TEST(SlideLayerCache, KeysFollowWhatTheSlideShowsAndItsPictureFiles)
{
    const QSize size(960, 540);
    EXPECT_EQ(SlideLayerCache::keyOf(size, textSlide("Grace")), SlideLayerCache::keyOf(size, textSlide("Grace")));
    EXPECT_NE(SlideLayerCache::keyOf(size, textSlide("Grace")), SlideLayerCache::keyOf(size, textSlide("Grace!")));
    EXPECT_NE(SlideLayerCache::keyOf(size, textSlide("Grace")),
              SlideLayerCache::keyOf(QSize(1920, 1080), textSlide("Grace")));
    EXPECT_TRUE(SlideLayerCache::keyOf(QSize(), textSlide("Grace")).isEmpty());

    // Plain text and an element list with the same words are different pictures.
    SlideContent plain;
    plain.content = QStringLiteral("Grace");
    EXPECT_NE(SlideLayerCache::keyOf(size, plain), SlideLayerCache::keyOf(size, textSlide("Grace")));

    // A picture replaced on disk under the same name gives a new key.
    QTemporaryDir dir;
    const QString path = writeImage(dir, Qt::red);
    SlideContent pictured;
    pictured.elements = Json::array({Json{{"type", "image"}, {"imagePath", path.toStdString()}}});
    // Taken before the file is overwritten, because the key reflects the file as it is at the time
    // of the call.
    const QString before = SlideLayerCache::keyOf(size, pictured);
    QImage bigger(32, 32, QImage::Format_RGB32);
    bigger.fill(Qt::blue);
    ASSERT_TRUE(bigger.save(path));
    QFile file(path);
    // WriteOnly alone would empty the picture just saved, and setFileTime needs an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_NE(SlideLayerCache::keyOf(size, pictured), before);

    // Moving pictures are never kept.
    pictured.elements.push_back(Json{{"type", "video"}, {"imagePath", "/media/clip.mp4"}});
    EXPECT_TRUE(SlideLayerCache::keyOf(size, pictured).isEmpty());
}

TEST(SlideLayerCache, AKeptLayerIsTheRenderersPictureAndTheOldestGoFirst)
{
    const QSize size(320, 180);
    // 320 x 180 x 4 = 230400 bytes, so the bound of 460800 holds exactly two layers.
    const qint64 layerBytes = qint64(size.width()) * size.height() * 4;
    SlideLayerCache cache(layerBytes * 2);
    SlideRenderer renderer;

    const SlideContent first = textSlide("Amazing grace");
    const QImage layer = cache.layerFor(renderer, size, first);
    EXPECT_EQ(layer, renderer.renderSlideLayer(size, first));
    EXPECT_EQ(cache.count(), 1);
    // Equal pixels would not prove a hit, since a redraw gives those too; an equal cacheKey means
    // shared image data.
    EXPECT_EQ(cache.layerFor(renderer, size, first).cacheKey(), layer.cacheKey()) << "the second time is a copy";

    cache.layerFor(renderer, size, textSlide("How sweet the sound"));
    cache.find(SlideLayerCache::keyOf(size, first)); // used again: now the most recent
    // The third layer passes the bound. Without the find above, the layer of the first slide would
    // be the oldest and go.
    cache.layerFor(renderer, size, textSlide("That saved a wretch"));
    EXPECT_EQ(cache.count(), 2);
    EXPECT_LE(cache.usedBytes(), layerBytes * 2);
    EXPECT_TRUE(cache.contains(SlideLayerCache::keyOf(size, first)));
    EXPECT_FALSE(cache.contains(SlideLayerCache::keyOf(size, textSlide("How sweet the sound"))));

    // A slide that is not kept is still drawn.
    SlideContent video = textSlide("Clip");
    video.elements.push_back(Json{{"type", "video"}, {"imagePath", "/media/clip.mp4"}});
    EXPECT_FALSE(cache.layerFor(renderer, size, video).isNull());
    EXPECT_EQ(cache.count(), 2);
}
