// The walks of a whole analysis run over the media tree: names the file system stores as bytes that
// are no valid UTF-8, and symbolic links to files and to folders.

#include "health/analysis/RoutingAnalyzer.h"

#include "tests/health/health_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

using health::Record;
using health::RoutingAnalyzer;
using health::Value;
using health_testing::entry_where;
using health_testing::field_texts;
using health_testing::Project;
using health_testing::record_of;

namespace
{

// Folders and files made by their path bytes, as a program that knows nothing of UTF-8 makes them;
// removed again (in reverse order) when it goes, since a folder removal by text cannot name them.
class ByteNames final
{
public:
    ByteNames() = default;
    ~ByteNames()
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            it->second ? ::rmdir(it->first.constData()) : ::unlink(it->first.constData());
        }
    }
    Q_DISABLE_COPY_MOVE(ByteNames)

    void folder(const QByteArray& path)
    {
        ASSERT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData();
        m_made.emplace_back(path, true);
    }
    void file(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << path.constData();
        ::close(fd);
        m_made.emplace_back(path, false);
    }

private:
    std::vector<std::pair<QByteArray, bool>> m_made; // path, is a folder
};

void make_link(const QString& target, const QString& link)
{
    ASSERT_TRUE(QFile::link(target, link)) << qPrintable(link);
}

Value run(const Project& p)
{
    const Value result = RoutingAnalyzer(p.path()).analyze_routing();
    EXPECT_TRUE(result.is_record());
    return result;
}

Record shot_entry(const Value& result, qint64 id)
{
    return entry_where(record_of(result, QStringLiteral("shots")).at(QStringLiteral("connections")),
                       QStringLiteral("shot_id"), Value(id));
}

QStringList sorted(QStringList texts)
{
    texts.sort();
    return texts;
}

} // namespace

TEST(MediaWalk, FoldersAndFilesWhoseNamesAreNoValidUtf8AreWalkedAndReported)
{
    Project p(2); // media/1 and media/2 with their referenced placeholders
    const QByteArray media = QFile::encodeName(p.file(QStringLiteral("media")));
    const QByteArray odd = "odd\xff";     // shown as "odd" and U+FFFD
    const QByteArray latin = "\xe9t\xe9"; // "été" in Latin-1
    ByteNames made;
    made.file(media + "/1/" + latin + ".png");
    made.folder(media + "/2/" + odd);
    made.file(media + "/2/" + odd + "/take.png");
    p.write(QStringLiteral("media/characters/Hero/hero.png"));
    p.add_asset(QStringLiteral("asset_0001"), QStringLiteral("Hero"), QStringLiteral("character"),
                QStringLiteral("media/characters/Hero/hero.png"));
    made.folder(media + "/characters/Hero/" + odd);
    made.file(media + "/characters/Hero/" + odd + "/clip.mp4");
    made.folder(media + "/locations/" + latin);

    const Value result = run(p);
    // Both shot folders hold a file that no take names: the second one inside the odd folder.
    for (const qint64 id : {1, 2}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(shot_entry(result, id).at(QStringLiteral("status")), Value(QStringLiteral("orphaned_files")));
    }
    const QString odd_text = QFile::decodeName(odd);
    const QString latin_text = QFile::decodeName(latin);
    const Value& orphans = result.as_record().at(QStringLiteral("orphaned_files"));
    EXPECT_EQ(sorted(field_texts(orphans, QStringLiteral("file_path"))),
              sorted({QStringLiteral("media/1/") + latin_text + QStringLiteral(".png"),
                      QStringLiteral("media/2/") + odd_text + QStringLiteral("/take.png"),
                      QStringLiteral("media/characters/Hero/") + odd_text + QStringLiteral("/clip.mp4")}));
    const Record clip = entry_where(orphans, QStringLiteral("file_type"), Value(QStringLiteral("video")));
    EXPECT_EQ(clip.at(QStringLiteral("size")), Value(0));
    const Value& empty = result.as_record().at(QStringLiteral("empty_folders"));
    // The type folder other/ is empty too.
    EXPECT_EQ(sorted(field_texts(empty, QStringLiteral("folder_path"))),
              sorted({QStringLiteral("locations/") + latin_text, QStringLiteral("other")}));
    EXPECT_EQ(
        field_texts(result.as_record().at(QStringLiteral("orphaned_asset_folders")), QStringLiteral("folder_name")),
        QStringList{latin_text});
}

TEST(MediaWalk, LinksAreFollowedToWhatTheyNameButFoldersBehindThemAreNeverEntered)
{
    Project p(3);
    QTemporaryDir outside;
    const QString elsewhere = QDir(outside.path()).filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere + QStringLiteral("/deep"));
    QFile(elsewhere + QStringLiteral("/stray.png")).open(QIODevice::WriteOnly);
    QFile(elsewhere + QStringLiteral("/deep/base_01.png")).open(QIODevice::WriteOnly);
    QDir().mkpath(outside.path() + QStringLiteral("/types/Ghost"));

    // Shot 1: a link to a folder outside, not entered, so the shot stays valid.
    make_link(elsewhere, p.file(QStringLiteral("media/1/linked")));
    // Shot 2: a take whose file is a link to a file, and one whose link leads nowhere.
    make_link(p.file(QStringLiteral("media/2/base_01.png")), p.file(QStringLiteral("media/2/base_02.png")));
    make_link(p.file(QStringLiteral("media/2/gone.png")), p.file(QStringLiteral("media/2/base_03.png")));
    p.sql(QStringLiteral("INSERT INTO takes (take_id, shot_id, take_type, file_path) VALUES "
                         "('linked', 2, 'base_image', 'media/2/base_02.png'), "
                         "('dangling', 2, 'base_image', 'media/2/base_03.png')"));
    // Shot 3's folder is a link: its files are judged by where they lie, so no take names them.
    p.remove(QStringLiteral("media/3"));
    make_link(elsewhere + QStringLiteral("/deep"), p.file(QStringLiteral("media/3")));
    // An asset folder reached through a link counts as the asset's folder; a type folder that is a
    // link is listed for its asset folders, but nothing below it is judged empty.
    p.mkdir(QStringLiteral("media/other/Real"));
    make_link(p.file(QStringLiteral("media/other/Real")), p.file(QStringLiteral("media/other/Alias")));
    p.add_asset(QStringLiteral("asset_0001"), QStringLiteral("Alias"), QStringLiteral("other"), QString());
    p.remove(QStringLiteral("media/characters"));
    make_link(outside.path() + QStringLiteral("/types"), p.file(QStringLiteral("media/characters")));

    const Value result = run(p);
    EXPECT_EQ(shot_entry(result, 1).at(QStringLiteral("status")), Value(QStringLiteral("valid")));
    EXPECT_EQ(shot_entry(result, 2).at(QStringLiteral("status")), Value(QStringLiteral("valid")));
    const Record third = shot_entry(result, 3);
    EXPECT_EQ(third.at(QStringLiteral("status")), Value(QStringLiteral("orphaned_files")));
    EXPECT_EQ(third.at(QStringLiteral("exists_in_media")), Value(true));

    const Value takes = record_of(result, QStringLiteral("takes")).at(QStringLiteral("connections"));
    EXPECT_EQ(
        entry_where(takes, QStringLiteral("take_id"), Value(QStringLiteral("linked"))).at(QStringLiteral("exists")),
        Value(true));
    EXPECT_EQ(
        entry_where(takes, QStringLiteral("take_id"), Value(QStringLiteral("dangling"))).at(QStringLiteral("exists")),
        Value(false));

    // No walk enters a linked folder, the linked file is the referenced one, and a link that leads
    // nowhere is no file.
    EXPECT_TRUE(result.as_record().at(QStringLiteral("orphaned_files")).as_list().empty());

    const Value assets = record_of(result, QStringLiteral("assets")).at(QStringLiteral("connections"));
    EXPECT_EQ(entry_where(assets, QStringLiteral("asset_name"), Value(QStringLiteral("Alias")))
                  .at(QStringLiteral("folder_exists")),
              Value(true));
    EXPECT_EQ(sorted(field_texts(result.as_record().at(QStringLiteral("orphaned_asset_folders")),
                                 QStringLiteral("folder_path"))),
              (QStringList{QStringLiteral("characters/Ghost"), QStringLiteral("other/Real")}));
    // The empty type folder locations/ is listed too.
    EXPECT_EQ(
        sorted(field_texts(result.as_record().at(QStringLiteral("empty_folders")), QStringLiteral("folder_path"))),
        (QStringList{QStringLiteral("locations"), QStringLiteral("other/Real")}));
}
