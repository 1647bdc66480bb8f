/*
 * Keeps one global header view and one global body view. Calling use() hands a view its area and
 * message as plain pointers, so both objects must live as long as the view reads them; nothing
 * here copies or frees them.
 */
#include "app/veview.h"

HeaderView header_view;
BodyView body_view;

HeaderView::~HeaderView() {}
void HeaderView::open() {}
void HeaderView::use(Area* area, MessageRecord* msg) {
    area_ = area;
    msg_ = msg;
}
void HeaderView::paint() {}
void HeaderView::close() {}

BodyView::~BodyView() {}
void BodyView::open() {}
void BodyView::use(Area* area, MessageRecord* msg, int first) {
    area_ = area;
    msg_ = msg;
    first_ = first;
}
void BodyView::paint() {}
int BodyView::top(int) { return 0; }
int BodyView::bottom() { return 0; }
int BodyView::page_up() { return 0; }
int BodyView::page_down() { return 0; }
int BodyView::line_up() { return 0; }
int BodyView::line_down() { return 0; }
int BodyView::more() { return 0; }
void BodyView::close() {}
// A null message counts as zero lines.
int BodyView::line_count() const { return msg_ ? static_cast<int>(msg_->line_count) : 0; }
void BodyView::paint_line(int, const LineRecord*) {}
void BodyView::draw_scrollbar() {}
bool BodyView::select() { return true; }
