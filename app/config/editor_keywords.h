// Editor and composition settings of the configuration: default attributes
// and control information per area type, carbon copies and cross-posts,
// quoting, templates, picture names, imported text, neutralised lines, known
// control-line names and character-set lists; the keyword handlers of these
// and of the editor settings object (app/config/editor_settings.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/config/identity.h"

struct CfgKeyword;

struct TemplateEntry {
    static constexpr std::size_t kFileWidth = 259, kDescriptionWidth = 44;
    std::string file;
    std::string description;
    ftn_addr addr;  // zero when none is given
    template <class Io>
    void io(Io& io) {
        io(file)(description);
        io_ftn_addr(io, addr);
    }
};

// A character-set translation: names upper-cased, '_' as blank, at most 16.
struct CharsetMap {
    static constexpr std::size_t kNameWidth = 16;
    std::string import_name;
    std::string export_name;
    std::string path;  // table file in the translation directory
    template <class Io>
    void io(Io& io) {
        io(import_name)(export_name)(path);
    }
};

// A text found in imported and quoted lines and what replaces it.
struct NeutralisePair {
    std::string find;
    std::string replace;
    template <class Io>
    void io(Io& io) {
        io(find)(replace);
    }
};

// Control information bits and the area types they are kept for.
namespace CtlInfo {
inline constexpr std::int32_t Tearline = 1, Origin = 2;
enum Type : std::size_t { Email = 0, News = 1, Netmail = 2, Echomail = 3, Local = 4 };
}  // namespace CtlInfo

struct CfgEditorKw {
    static constexpr std::size_t kEchoIdWidth = 80, kPathWidth = 259, kQuoteMarksWidth = 10,
                                 kQuotePrefixWidth = 9, kGifWidth = 8, kNetworkNameWidth = 19,
                                 kNameWidth = 35, kImportLineWidth = 79, kKludgeNameWidth = 39,
                                 kXlatNameWidth = 16, kDefaultToWidth = 35;
    // Widths of the find and replace texts: origin, SEEN-BY, tearline.
    static constexpr std::size_t kNeutraliseWidth[3] = {19, 9, 9};
    enum NeutraliseKind : std::size_t { NeutOrigin = 0, NeutSeenBy = 1, NeutTearline = 2 };

    ftn_attr attr_attach = local_attr();
    ftn_attr attr_copies = local_attr();
    ftn_attr attr_receipt = local_attr();
    ftn_attr attr_echo = local_attr();
    ftn_attr attr_email;
    ftn_attr attr_freq_reply = local_attr();
    ftn_attr attr_local = local_attr();
    ftn_attr attr_netmail = local_attr();
    ftn_attr attr_news;
    std::string attach_dir;
    std::string area_sent_copy;
    // The default attributes of an area of these type bits: netmail (e-mail
    // too), else echomail (news too), else local.
    const ftn_attr& area_default_attr(std::uint32_t type) const;
    // Per area type (CtlInfo::Type): e-mail, news, netmail, echomail, local.
    std::array<std::int32_t, 5> control_info{0, 0, CtlInfo::Tearline,
                                             CtlInfo::Tearline | CtlInfo::Origin, 0};
    std::int32_t copy_list_mode = 3;  // 4 keep, 2 visible, 1 hidden, 3 names, 0 remove
    std::int32_t crosspost_note = 3;  // 3 verbose, 4 leave line, 0 silent
    std::int32_t zonegate = 2;        // 0 never, 1 always, 2 ask

    std::string quote_buffer_name;
    std::int32_t quote_buffer_mode = 1;  // 1 ask, 2 append, 3 overwrite
    std::string quote_marks;
    std::string quote_prefix = " FL> ";
    std::int32_t quote_wrap = 1;
    std::int32_t quote_width_cfg = 70;
    std::int32_t quote_width = 70;

    std::vector<TemplateEntry> templates;
    std::int32_t template_current = 0;
    std::int32_t template_always_ask = 0;
    std::int32_t template_by_address = 0;
    std::vector<std::string> gif_names;
    std::int32_t gif_current = 0;
    std::string picture_dir;
    std::string network_name;
    std::string first_name;
    std::string load_language;
    std::string default_to = "All";
    std::string import_head = "=== Cut ===";
    std::string import_tail;
    std::array<NeutralisePair, 3> neutralise{
        {{" * Origin: ", " + Origin: "}, {"SEEN-BY", "SEEN+BY"}, {"---", "-+-"}}};
    std::vector<std::string> kludge_names;
    std::int32_t soup_width = 76;

    std::string xlat_local = "IBMPC";
    std::string xlat_import;
    std::string xlat_export;
    std::vector<CharsetMap> xlat_tables;
    std::vector<CharsetMap> xlat_escapes;

    template <class Io>
    void io(Io& io) {
        for (ftn_attr* a : {&attr_attach, &attr_copies, &attr_receipt, &attr_echo, &attr_email,
                            &attr_freq_reply, &attr_local, &attr_netmail, &attr_news})
            io_ftn_attr(io, *a);
        io(attach_dir)(area_sent_copy)(control_info)(copy_list_mode)(crosspost_note)(zonegate);
        io(quote_buffer_name)(quote_buffer_mode)(quote_marks)(quote_prefix)(quote_wrap);
        io(quote_width_cfg)(quote_width);
        io(templates)(template_current)(template_always_ask)(template_by_address);
        io(gif_names)(gif_current)(picture_dir)(network_name)(first_name)(load_language);
        io(default_to)(import_head)(import_tail)(neutralise)(kludge_names)(soup_width);
        io(xlat_local)(xlat_import)(xlat_export)(xlat_tables)(xlat_escapes);
    }

  private:
    static ftn_attr local_attr() {
        ftn_attr a;
        a.word[0] = ftn_attr::w0::LOC;
        return a;
    }
};

std::span<const CfgKeyword> editor_keywords();

// The control-information value of a text: "YES" gives 3, "TEARLINE" adds 1,
// "ORIGIN" adds 2 (found anywhere, without regard to case).
std::int32_t ControlInfoValue(std::string_view text);

// Start-up, once the screen width is known: a quote width of 0 or less
// counts from the right edge.
void AdjustEditorWidths(CfgEditorKw& kw, int columns);
