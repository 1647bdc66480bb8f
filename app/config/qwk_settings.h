// The QWK configuration: packet directories, catch-all area, reply-linker
// command and toss log, and per BBS its options and its conference list with
// the echo id of the area that keeps each conference. A current BBS and a
// current conference let the importer and exporter walk the lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bytes.h"

struct QwkConf {
    static constexpr std::size_t kNameWidth = 21, kEchoIdWidth = 81;
    static constexpr std::size_t kStoredSize = 106;
    std::string name;          // as the BBS's CONTROL.DAT writes it
    std::int32_t number = -1;  // -1 until an import has learned it
    std::string echo_id;
};

struct QwkBbs {
    static constexpr std::size_t kIdWidth = 9;
    static constexpr std::size_t kStoredSize = 22;
    static constexpr std::uint8_t kKludges = 1, kMixCase = 2, kReceipt = 4;
    std::string id;  // the base name of its packet files
    std::uint8_t flags = 0;
    std::int32_t max_lines = -1;  // -1 when not given
    std::vector<QwkConf> confs;
};

class QwkConfig {
  public:
    static constexpr std::size_t kEchoIdWidth = 81, kPathWidth = 260;
    // The five texts in their full widths.
    static constexpr std::size_t kTextBlockSize = kEchoIdWidth + 4 * kPathWidth;

    QwkConfig() = default;

    // Drops every BBS and conference; no current entries.
    void reset();

    // The stored block: the five texts, the BBS count, the BBS entries, then
    // each BBS's conferences. A block that does not hold together leaves the
    // object as it was and returns false.
    void save(vbytes::ByteWriter& out) const;
    bool load(vbytes::ByteReader& in);

    void add_bbs(std::string_view id);
    int find_bbs(std::string_view id);
    void set_bbs(std::string_view id);
    void add_conference(std::string_view bbs_id, std::string_view echo_id, std::string_view name,
                        std::int32_t number);

    int first_bbs();
    int next_bbs();
    int first_conf();
    int next_conf();
    int find_confname(std::string_view name);
    int find_confno(std::int32_t number);
    int find_echoid(std::string_view echo_id);
    void set_all_confno(std::int32_t number);

    // The current entries (null when none).
    const QwkBbs* bbs() const;
    const QwkConf* conf() const;
    // The current conference's echo id; empty when none.
    const std::string& echoid() const;
    // Sets the current conference's number unless the argument is -2; -1 when none.
    std::int32_t confno(std::int32_t number = -2);
    // Flag bits of the current BBS: set from bit 0 of the value unless it is -1.
    int kludges(int value = -1) { return flag(QwkBbs::kKludges, value); }
    int mixcase(int value = -1) { return flag(QwkBbs::kMixCase, value); }
    int receipt(int value = -1) { return flag(QwkBbs::kReceipt, value); }
    std::int32_t maxlines(std::int32_t value = -1);

    // Text settings; a null argument only reads.
    const std::string& badmsgs(const char* text = nullptr);
    const std::string& export_path(const char* text = nullptr);
    const std::string& import_path(const char* text = nullptr);
    const std::string& replylinker(const char* text = nullptr);
    const std::string& tosslog(const char* text = nullptr);

    std::size_t bbs_count() const { return bbs_.size(); }
    // 1-based positions of the current entries; 0 when none.
    int bbs_position() const { return cur_bbs_; }
    int conf_position() const { return cur_conf_; }

  private:
    int flag(std::uint8_t bit, int value);
    QwkBbs* cur_bbs();
    QwkConf* cur_conf();

    std::string badmsgs_;
    std::string export_path_;
    std::string import_path_;
    std::string replylinker_;
    std::string tosslog_;
    std::vector<QwkBbs> bbs_;
    int cur_bbs_ = 0;   // 1-based
    int cur_conf_ = 0;  // 1-based within the current BBS
};
