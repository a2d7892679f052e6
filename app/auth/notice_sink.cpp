#include "auth/notice_sink.h"

namespace solvane {

namespace {
NoticeSink*& current() {
    static NoticeSink* sink = nullptr;
    return sink;
}
} // namespace

void setNoticeSink(NoticeSink* sink) {
    current() = sink;
}
NoticeSink* noticeSink() {
    return current();
}

} // namespace solvane
