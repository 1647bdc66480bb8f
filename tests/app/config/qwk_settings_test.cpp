// The QWK configuration: lists, current entries and the stored block.
#include "app/config/qwk_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The stored bytes also serve as the way to compare two configurations in the tests below.
std::vector<std::uint8_t> QwkStored(const QwkConfig& q) {
    vbytes::ByteWriter w;
    q.save(w);
    return w.data();
}

// Ids are compared without regard to case, so "MYBBS" and "mybbs" give one BBS with two
// conferences. The receipt option goes to the current BBS, which set_bbs has just made EMPTYBBS.
QwkConfig Sample() {
    QwkConfig q;
    q.badmsgs("QWK.BAD");
    q.import_path("/qwk/in");
    q.add_conference("MYBBS", "QWK.MAIN", "Main", 1);
    q.add_conference("mybbs", "QWK.CHAT", "Chat", 7);
    q.set_bbs("EMPTYBBS");  // options only: no conferences
    q.receipt(1);
    return q;
}

TEST(QwkConfig, StoredBlockLayout) {
    const QwkConfig q = Sample();
    const auto b = QwkStored(q);
    // All BBS records come first and all conferences after them. A conference does not name its
    // BBS: the counts in the BBS records alone tell which conferences belong to which.
    ASSERT_EQ(b.size(),
              QwkConfig::kTextBlockSize + 4 + 2 * QwkBbs::kStoredSize + 2 * QwkConf::kStoredSize);
    vbytes::ByteReader r(b);
    EXPECT_EQ(r.text(81), "QWK.BAD");
    r.skip(260);
    EXPECT_EQ(r.text(260), "/qwk/in/");
    r.skip(520);
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.text(9), "MYBBS");
    EXPECT_EQ(r.u8(), 0);
    EXPECT_EQ(r.i32(), -1);
    EXPECT_EQ(r.u32(), 0u);  // never a memory address
    EXPECT_EQ(r.i32(), 2);
    EXPECT_EQ(r.text(9), "EMPTYBBS");
    EXPECT_EQ(r.u8(), QwkBbs::kReceipt);
    r.skip(8);
    EXPECT_EQ(r.i32(), 0);
    EXPECT_EQ(r.text(21), "Main");
    EXPECT_EQ(r.i32(), 1);
    EXPECT_EQ(r.text(81), "QWK.MAIN");
    EXPECT_EQ(r.text(21), "Chat");
    EXPECT_EQ(r.i32(), 7);

    QwkConfig back;
    vbytes::ByteReader rr(b);
    ASSERT_TRUE(back.load(rr));
    EXPECT_EQ(QwkStored(back), b);
    EXPECT_EQ(back.bbs(), nullptr);  // no current entries after a load
    ASSERT_EQ(back.find_bbs("emptybbs"), 1);
    EXPECT_TRUE(back.bbs()->confs.empty());
    EXPECT_EQ(back.receipt(), 1);
}

TEST(QwkConfig, DamagedBlocksChangeNothing) {
    const auto good = QwkStored(Sample());
    auto huge = good;
    // The highest byte of the little-endian count, which turns 2 into 0x7F000002.
    huge[QwkConfig::kTextBlockSize + 3] = 0x7F;  // BBS count
    auto negative_confs = good;
    // In a BBS record the conference count follows 9 + 1 + 4 + 4 = 18 bytes. Setting its top bit
    // makes it negative.
    negative_confs[QwkConfig::kTextBlockSize + 4 + 18 + 3] = 0x80;
    const std::vector<std::vector<std::uint8_t>> bad = {
        std::vector<std::uint8_t>(good.begin(), good.begin() + 100),
        std::vector<std::uint8_t>(good.begin(), good.end() - 1), huge, negative_confs};
    for (const auto& b : bad) {
        QwkConfig q;
        // The target is not empty, so a load that fails halfway would show as lost or mixed
        // entries.
        q.add_conference("KEEP", "KEEP.ME", "Kept", 3);
        const auto before = QwkStored(q);
        vbytes::ByteReader r(b);
        EXPECT_FALSE(q.load(r));
        EXPECT_EQ(QwkStored(q), before);
    }
}

TEST(QwkConfig, CurrentEntriesAndAccessors) {
    QwkConfig q = Sample();
    q.add_bbs("TENCHARSID");
    EXPECT_EQ(q.bbs()->id, "TENCHARS");

    // A failed search also drops the current entry. The accessors then return neutral values and
    // store nothing, even when given one.
    EXPECT_EQ(q.find_bbs("NOSUCH"), 0);
    EXPECT_EQ(q.bbs(), nullptr);
    EXPECT_EQ(q.echoid(), "");
    EXPECT_EQ(q.kludges(1), 0);
    EXPECT_EQ(q.maxlines(9), 0);
    EXPECT_EQ(q.confno(5), -1);

    ASSERT_EQ(q.find_bbs("MyBbs"), 1);
    EXPECT_EQ(q.echoid(), "QWK.MAIN");  // the first conference becomes current
    EXPECT_EQ(q.find_confname("CHAT"), 1);
    // Here -2 only asks for the number, as the call without an argument does, while 12 is stored.
    EXPECT_EQ(q.confno(-2), 7);
    EXPECT_EQ(q.confno(), 7);
    EXPECT_EQ(q.confno(12), 12);
    EXPECT_EQ(q.find_confno(12), 1);
    EXPECT_EQ(q.find_echoid("qwk.main"), 1);
    EXPECT_EQ(q.find_echoid("QWK.NONE"), 0);
    EXPECT_EQ(q.conf(), nullptr);
    q.set_all_confno(-1);
    EXPECT_EQ(q.find_confno(-1), 1);

    std::vector<std::string> walk;
    // A BBS without conferences adds nothing to the walk, because first_conf returns 0 for it.
    for (int more = q.first_bbs(); more; more = q.next_bbs())
        for (int c = q.first_conf(); c; c = q.next_conf())
            walk.push_back(q.bbs()->id + "/" + q.conf()->echo_id);
    EXPECT_EQ(walk, (std::vector<std::string>{"MYBBS/QWK.MAIN", "MYBBS/QWK.CHAT"}));
    EXPECT_EQ(q.bbs_position(), 0);
}

}  // namespace
