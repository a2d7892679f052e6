/*
 * Keeps a stack of pages, each an Entry holding a host widget, its built content and a promise. go
 * replaces the whole stack, push adds a page on top and returns that promise's future, and pop
 * removes the top page and hands its result to that future. Whenever the app state notifier
 * changes, each page's content is rebuilt: a spinner while loading, a blank wait while async route
 * parameters load, otherwise the route's or the error page's builder. Navigations cross-fade a
 * grabbed picture through a Transition whose finish runs once, and every new navigation first
 * finishes those still running. Outgoing entries wait in leaving_ until their transition ends, and
 * only then are they deleted and completed.
 */
#include "flutter_flow/ui/nav/ff_router.h"

#include "flutter_flow/guard.h"
#include "flutter_flow/nav/animation_timing.h"
#include "flutter_flow/solvane_log.h"
#include "flutter_flow/ui/ff_focus.h"
#include "flutter_flow/ui/ff_progress_indicator.h"
#include "flutter_flow/ui/flutter_flow_ui_util.h"

#include <QPainter>
#include <QPixmap>
#include <QPromise>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <stdexcept>

namespace {

// The first router constructed becomes the app router. The QPointer clears itself when that router
// is destroyed, so a router built later can take its place.
QPointer<FFRouter> g_appRouter;

// These are the page kinds the router makes itself. buildContent treats an equal kind as the same
// page, so a route page given one of these kinds would be kept instead of rebuilt.
const QByteArray kSpinnerKind = "#spinner";
const QByteArray kWaitingKind = "#waiting";
const QByteArray kEmptyKind = "#empty";
constexpr std::chrono::milliseconds kLeaveDuration{300};
constexpr std::chrono::milliseconds kStandardDuration{300};

// Empty segments are dropped: "/a//b/" and "a/b" both give ["a", "b"], and "/" gives an empty
// list.
QStringList segments(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The segment counts must be equal. A pattern segment starting with ':' captures the path's
// segment, percent-decoded, under the name after the colon; any other segment must match exactly.
// For example, "/user/:id" against "/user/a%20b" matches with id = "a b".
bool matchPath(const QString& pattern, const QString& path, QMap<QString, QString>& parameters) {
    const QStringList want = segments(pattern);
    const QStringList have = segments(path);
    if (want.size() != have.size()) {
        return false;
    }
    QMap<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        if (want[i].startsWith(QLatin1Char(':'))) {
            found.insert(want[i].mid(1), QUrl::fromPercentEncoding(have[i].toUtf8()));
        } else if (want[i] != have[i]) {
            return false;
        }
    }
    // parameters is written only on a match, so a failed pattern leaves the caller's map
    // untouched.
    parameters = found;
    return true;
}

} // namespace

struct FFRouter::Entry {
    FFRouterState state;
    const FFRoute* route = nullptr; // none: no route matched
    std::shared_ptr<FFParameters> params;
    QPointer<QWidget> host;
    QPointer<QWidget> content;
    QByteArray kind;
    // futuresStarted keeps loadParameters from starting again on each rebuild; futuresDone ends
    // the blank waiting form.
    bool futuresStarted = false;
    bool futuresDone = false;
    // makeEntry starts the promise. removeEntry, or the router's destructor, finishes it,
    // optionally adding a result first.
    QPromise<QVariant> completion;
    // Where the focus was when another page covered this one; it goes back there on the pop.
    QPointer<QWidget> focusWhenCovered;
};

// The constructor navigates to the initial location itself, so a first page exists by the time
// construction returns.
FFRouter::FFRouter(AppStateNotifier& notifier, std::vector<FFRoute> routes, FFRouterOptions options,
                   QWidget* parent)
    : QWidget(parent)
    , notifier_(notifier)
    , routes_(std::move(routes))
    , options_(std::move(options)) {
    if (!g_appRouter) {
        g_appRouter = this;
    }
    ensureFocusTracking();
    connect(&notifier_, &AppStateNotifier::changed, this, &FFRouter::refresh);
    go(options_.initialLocation);
}

// Timers are disconnected so that a pending finish cannot call back into a router that is being
// destroyed. Every remaining promise is finished without a result, so anyone awaiting a pushed
// page's future is released.
FFRouter::~FFRouter() {
    for (auto& transition : running_) {
        if (transition->timer) {
            transition->timer->disconnect();
        }
    }
    for (auto* list : {&entries_, &leaving_}) {
        for (auto& entry : *list) {
            entry->completion.finish();
        }
    }
}

// Walks up the parents of context to the nearest enclosing router. With none, or with a null
// context, it falls back to the app router, which may itself be null.
FFRouter* FFRouter::of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* router = qobject_cast<const FFRouter*>(w)) {
            return const_cast<FFRouter*>(router);
        }
    }
    return g_appRouter.data();
}

FFRouter* appRouter() {
    return g_appRouter.data();
}

// An empty location becomes "/". A URL with no path, such as "?tab=2", is matched as "/" while
// keeping the query parameters. The host fills the router's rect, and its zero-margin layout holds
// the content.
std::unique_ptr<FFRouter::Entry> FFRouter::makeEntry(const QString& location, const QVariant& extra) {
    auto entry = std::make_unique<Entry>();
    entry->completion.start();
    const QString where = location.isEmpty() ? QStringLiteral("/") : location;
    const QUrl url(where);
    QString path = url.path();
    if (path.isEmpty()) {
        path = QStringLiteral("/");
    }
    entry->state.location = where;
    entry->state.extra = extra;
    // The keys run "page-0", "page-1" and so on, from a counter that is never reset, so each key
    // names one entry for the router's whole life. loadParameters finds its entry by this key.
    entry->state.pageKey = QStringLiteral("page-%1").arg(nextKey_++);
    const QUrlQuery query(url);
    for (const auto& item : query.queryItems(QUrl::FullyDecoded)) {
        entry->state.queryParameters.insert(item.first, item.second);
    }
    // The first match in routes_ order wins. A "/user/new" route listed after "/user/:id" is
    // therefore never reached.
    for (const FFRoute& route : routes_) {
        QMap<QString, QString> pathParameters;
        if (matchPath(route.path, path, pathParameters)) {
            // This points into routes_, which nothing here changes after construction.
            entry->route = &route;
            entry->state.name = route.name;
            entry->state.path = route.path;
            entry->state.pathParameters = pathParameters;
            break;
        }
    }
    entry->params = std::make_shared<FFParameters>(entry->state, entry->route ? entry->route->asyncParams
                                                                              : FFAsyncParams{});
    auto* host = new QWidget(this);
    host->setProperty(kPageKeyProperty, entry->state.pageKey);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    host->setGeometry(rect());
    entry->host = host;
    buildContent(*entry);
    return entry;
}

// The content is chosen in this order: a blank wait while futures are pending, a spinner while the
// notifier is loading (this overrides the wait), otherwise the route's builder, the error page
// builder, or an empty widget. When the chosen kind equals the shown kind, the existing widget and
// its state are kept.
void FFRouter::buildContent(Entry& entry) {
    QByteArray kind;
    std::function<QWidget*()> create;
    if (entry.params->hasFutures() && !entry.futuresDone) {
        kind = kWaitingKind;
        create = [] { return new QWidget; };
        if (!entry.futuresStarted) {
            entry.futuresStarted = true;
            // The coroutine holds a QPointer to the router and the page key, never the Entry
            // itself. A page that is removed, or a router that is destroyed, while loading is then
            // simply not found.
            solvane::startGuarded(
                QStringLiteral("route parameters"),
                loadParameters(QPointer<FFRouter>(this), entry.state.pageKey, entry.params));
        }
    }
    if (notifier_.loading()) {
        kind = kSpinnerKind;
        create = [] { return new FFSpinnerPage; };
    } else if (kind.isEmpty()) {
        FFPage page;
        if (entry.route) {
            page = entry.route->builder(*entry.params);
        } else if (options_.errorPageBuilder) {
            page = options_.errorPageBuilder(*entry.params);
        } else {
            solvane::logLine(QStringLiteral("No route for ") + entry.state.location);
            page = FFPage{kEmptyKind, [] { return new QWidget; }};
        }
        kind = page.kind;
        create = page.create;
    }
    if (kind == entry.kind && entry.content) {
        return;
    }
    QWidget* content = create();
    // The old content is hidden at once but deleted later, because it may still be inside one of
    // its own event handlers.
    if (entry.content) {
        entry.content->hide();
        entry.content->deleteLater();
    }
    entry.kind = kind;
    entry.content = content;
    entry.host->layout()->addWidget(content);
    content->show();
    // Focus moves only for the top page. Rebuilding a covered page leaves the focus where it is.
    if (!entries_.empty() && entries_.back().get() == &entry) {
        openFocus(entry);
    }
}

// When the focus is already inside the page, it is left there; only the initial-field pass is
// scheduled.
void FFRouter::openFocus(Entry& entry) {
    QWidget* host = entry.host;
    if (!host) {
        return;
    }
    // At once onto the page itself (it draws nothing): the focus leaves the page underneath
    // before that one hides, so Qt does not pass it on to whatever control comes next there.
    QWidget* focused = host->window()->focusWidget();
    if (!focused || !host->isAncestorOf(focused)) {
        // The page, named by which page it is: a screen reader says where the person now is.
        ffPageFocusTarget(host)->setFocus(Qt::OtherFocusReason);
    }
    // The first field once the page is laid out (whether it is on screen shows only then).
    QTimer::singleShot(0, host, [host] { ffGiveInitialFocus(host); });
}

// Records the focused widget only if it lies inside the covered page; otherwise it records null,
// and pop then falls back to openFocus.
void FFRouter::rememberFocus(Entry& covered) {
    QWidget* focused = covered.host ? covered.host->window()->focusWidget() : nullptr;
    covered.focusWhenCovered = focused && covered.host->isAncestorOf(focused) ? focused : nullptr;
}

// Only entries_ is searched. A page already moved to leaving_, or one removed while loading, is
// not rebuilt.
QCoro::Task<> FFRouter::loadParameters(QPointer<FFRouter> router, QString pageKey,
                                       std::shared_ptr<FFParameters> params) {
    co_await params->completeFutures();
    if (!router) {
        co_return;
    }
    for (auto& entry : router->entries_) {
        if (entry->state.pageKey == pageKey) {
            entry->futuresDone = true;
            router->buildContent(*entry);
        }
    }
}

// A pending redirect wins over rebuilding. It is cleared before go, so the next change signal does
// not redirect to the same place again.
void FFRouter::refresh() {
    if (notifier_.shouldRedirect()) {
        const QString target = *notifier_.redirectLocation();
        notifier_.clearRedirectLocation();
        go(target);
        return;
    }
    for (auto& entry : entries_) {
        buildContent(*entry);
    }
}

// Uses the route's transition duration if it has one, otherwise 300 ms, both scaled. The picture
// is grabbed before the new host is shown, so it holds the old view. With a zero duration, or a
// hidden router, done runs at once.
void FFRouter::enter(Entry& entry, std::function<void()> done) {
    const TransitionInfo info = transitionInfo(entry.state);
    const int duration = solvane::scaledMilliseconds(info.hasTransition ? info.duration : kStandardDuration);
    // The page fades in over what was shown before it: that picture fades out over the page.
    QPixmap before;
    if (duration > 0 && isVisible()) {
        before = grab();
    }
    entry.host->show();
    entry.host->raise();
    if (duration <= 0) {
        done();
        return;
    }
    runTransition(std::move(before), rect(), duration, std::move(done));
}

namespace {

// A picture of what the router showed, fading out over what it shows now. The cross-fade
// paints a still picture instead of putting an opacity effect on the page: the page's own
// effects (page-load animations, shadows) drawn inside another effect's drawing open a second
// painter on a device that is being painted.
class FFFadeOverlay : public QWidget {
public:
    // The overlay is transparent to the mouse and cannot take focus, so input still reaches the
    // page beneath it.
    FFFadeOverlay(QPixmap picture, const QRect& area, QWidget* parent)
        : QWidget(parent)
        , picture_(std::move(picture)) {
        setObjectName(QStringLiteral("ffRouteFade"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(area);
        show();
        raise();
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(QPoint(0, 0), picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1.0;
};

} // namespace

// The fade animation belongs to the overlay, so deleting the overlay also stops the fade. A
// single-shot timer of the same length calls finish. finish checks the timer, so it runs once,
// whether called from the timeout or from finishTransitions.
void FFRouter::runTransition(QPixmap picture, const QRect& area, int ms, std::function<void()> done) {
    QPointer<QWidget> overlay;
    if (!picture.isNull()) {
        auto* fade = new FFFadeOverlay(std::move(picture), area, this);
        overlay = fade;
        auto* anim = new QVariantAnimation(fade); // goes with the overlay
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        anim->setDuration(ms);
        anim->setEasingCurve(QEasingCurve::Linear);
        connect(anim, &QVariantAnimation::valueChanged, fade,
                [fade](const QVariant& value) { fade->setOpacity(value.toDouble()); });
        anim->start();
    }

    auto transition = std::make_shared<Transition>();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    transition->timer = timer;
    std::weak_ptr<Transition> weak = transition;
    // Through the weak pointer, finish does not keep its own Transition alive. The first call
    // clears timer, and any later call returns early.
    transition->finish = [this, weak, overlay, done] {
        auto self = weak.lock();
        if (!self || !self->timer) {
            return; // already finished
        }
        self->timer->stop();
        self->timer->deleteLater();
        self->timer = nullptr;
        if (overlay) {
            overlay->hide();
            overlay->deleteLater();
        }
        done();
    };
    // This connection holds a strong reference, which keeps the transition alive until its timer
    // is deleted.
    connect(timer, &QTimer::timeout, this, [transition] { transition->finish(); });
    running_.push_back(transition);
    timer->start(ms);
}

// running_ is moved out first, because each done callback calls showTopOnly, and showTopOnly edits
// running_. Every running transition jumps to its end at once.
void FFRouter::finishTransitions() {
    auto running = std::move(running_);
    running_.clear();
    for (auto& transition : running) {
        transition->finish();
    }
}

// A page replaced by go gets no result, so its future finishes empty. pop always passes one, even
// a default QVariant.
void FFRouter::removeEntry(std::unique_ptr<Entry> entry, const std::optional<QVariant>& result) {
    if (entry->host) {
        entry->host->hide();
        entry->host->deleteLater();
    }
    if (result.has_value()) {
        entry->completion.addResult(*result);
    }
    entry->completion.finish();
}

// Finished transitions are pruned first. While any is still running, nothing is hidden; its own
// callback calls this again later. Once none remain, every page below the top is hidden.
void FFRouter::showTopOnly() {
    running_.erase(
        std::remove_if(running_.begin(), running_.end(),
                       [](const std::shared_ptr<Transition>& transition) { return !transition->timer; }),
        running_.end());
    if (!running_.empty()) {
        return;
    }
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) {
        entries_[i]->host->hide();
    }
    emit transitionsFinished();
}

// All current entries move to leaving_ and stay visible under the fade. Its callback then deletes
// them and finishes their futures without a result.
void FFRouter::go(const QString& location, const QVariant& extra) {
    finishTransitions();
    std::unique_ptr<Entry> entry = makeEntry(location, extra);
    QWidget* covered = entries_.empty() ? nullptr : entries_.back()->host.data();
    QWidget* page = entry->host;
    for (auto& old : entries_) {
        leaving_.push_back(std::move(old));
    }
    entries_.clear();
    entries_.push_back(std::move(entry));
    // Focus moves into the new page before the old pages are hidden.
    openFocus(*entries_.back());
    if (covered != nullptr) {
        // Its strips and answers stop making windows and documents now, not only once the
        // cross-fade has ended and the page is hidden.
        covered->setProperty(kPageCoveredProperty, true);
    }
    emit locationChanged(location);
    emit routeObserver().didPush(page, covered);
    enter(*entries_.back(), [this] {
        auto replaced = std::move(leaving_);
        leaving_.clear();
        for (auto& old : replaced) {
            removeEntry(std::move(old), std::nullopt);
        }
        showTopOnly();
    });
}

void FFRouter::goNamed(const QString& name, const QMap<QString, QString>& pathParameters,
                       const QMap<QString, QString>& queryParameters, const QVariant& extra) {
    go(namedLocation(name, pathParameters, queryParameters), extra);
}

// The returned future finishes when this page is popped, carrying pop's result, or when go
// replaces it, carrying none. Focus on the covered page is recorded so that pop can restore it.
QFuture<QVariant> FFRouter::push(const QString& location, const QVariant& extra) {
    finishTransitions();
    std::unique_ptr<Entry> entry = makeEntry(location, extra);
    QFuture<QVariant> future = entry->completion.future();
    QWidget* covered = entries_.empty() ? nullptr : entries_.back()->host.data();
    QWidget* page = entry->host;
    if (!entries_.empty()) {
        rememberFocus(*entries_.back());
    }
    entries_.push_back(std::move(entry));
    openFocus(*entries_.back());
    if (covered != nullptr) {
        // Its strips and answers stop making windows and documents now, not only once the
        // cross-fade has ended and the page is hidden.
        covered->setProperty(kPageCoveredProperty, true);
    }
    emit locationChanged(location);
    emit routeObserver().didPush(page, covered);
    enter(*entries_.back(), [this] { showTopOnly(); });
    return future;
}

QFuture<QVariant> FFRouter::pushNamed(const QString& name, const QMap<QString, QString>& pathParameters,
                                      const QMap<QString, QString>& queryParameters, const QVariant& extra) {
    return push(namedLocation(name, pathParameters, queryParameters), extra);
}

// The bottom page can never be popped, so pop with one page does nothing.
bool FFRouter::canPop() const {
    return entries_.size() > 1;
}

void FFRouter::pop(const QVariant& result) {
    if (!canPop()) {
        return;
    }
    finishTransitions();
    std::unique_ptr<Entry> top = std::move(entries_.back());
    entries_.pop_back();
    Entry& revealed = *entries_.back();
    // Cleared before the show: its show events make what waited.
    revealed.host->setProperty(kPageCoveredProperty, false);
    revealed.host->show();
    top->host->raise();
    // The recorded widget is used only if it is still visible; otherwise the page gets its initial
    // focus again.
    if (revealed.focusWhenCovered && revealed.focusWhenCovered->isVisible()) {
        revealed.focusWhenCovered->setFocus(Qt::OtherFocusReason);
    } else {
        openFocus(revealed);
    }
    QWidget* popped = top->host;
    emit locationChanged(location());
    emit routeObserver().didPop(popped, revealed.host);
    const int duration = solvane::scaledMilliseconds(kLeaveDuration);
    // With no duration, or when the host is already gone, the page is completed at once with no
    // fade.
    if (duration <= 0 || !top->host) {
        removeEntry(std::move(top), result);
        showTopOnly();
        return;
    }
    // The raw pointer identifies the entry in leaving_ after ownership moves there; the host is
    // hidden at once, and the grabbed picture stands in for it during the fade.
    Entry* leavingEntry = top.get();
    QWidget* leavingHost = top->host;
    // The page leaves as a picture fading out over the page beneath.
    QPixmap leavingPicture = isVisible() ? leavingHost->grab() : QPixmap();
    const QRect leavingArea = leavingHost->geometry();
    leavingHost->hide();
    leaving_.push_back(std::move(top));
    runTransition(std::move(leavingPicture), leavingArea, duration, [this, leavingEntry, result] {
        for (auto it = leaving_.begin(); it != leaving_.end(); ++it) {
            if (it->get() == leavingEntry) {
                std::unique_ptr<Entry> entry = std::move(*it);
                leaving_.erase(it);
                removeEntry(std::move(entry), result);
                break;
            }
        }
        showTopOnly();
    });
}

QString FFRouter::location() const {
    return entries_.empty() ? QString() : entries_.back()->state.location;
}

// Index 0 is the bottom page. at() throws std::out_of_range for a bad index.
FFRouterState FFRouter::stateAt(int index) const {
    return entries_.at(static_cast<std::size_t>(index))->state;
}

QWidget* FFRouter::pageAt(int index) const {
    return entries_.at(static_cast<std::size_t>(index))->content;
}

QWidget* FFRouter::currentPage() const {
    return entries_.empty() ? nullptr : entries_.back()->content.data();
}

bool FFRouter::showsSpinnerAt(int index) const {
    return entries_.at(static_cast<std::size_t>(index))->kind == kSpinnerKind;
}

// A transition whose timer is still set is running. Finished ones may stay in running_ until
// showTopOnly prunes them.
bool FFRouter::isAnimating() const {
    for (const auto& transition : running_) {
        if (transition->timer) {
            return true;
        }
    }
    return false;
}

// Builds a location from a route name. For example, route "user" with path "/user/:id", {id: "a
// b"} and query {q: "x&y"} gives "/user/a%20b?q=x%26y". Query items come in key order, path
// parameters the route does not name are ignored, and an unknown name or a missing parameter
// throws std::invalid_argument.
QString FFRouter::namedLocation(const QString& name, const QMap<QString, QString>& pathParameters,
                                const QMap<QString, QString>& queryParameters) const {
    const FFRoute* route = nullptr;
    for (const FFRoute& r : routes_) {
        if (r.name == name) {
            route = &r;
            break;
        }
    }
    if (!route) {
        throw std::invalid_argument("no route named " + name.toStdString());
    }
    QStringList parts;
    for (const QString& segment : segments(route->path)) {
        if (segment.startsWith(QLatin1Char(':'))) {
            const QString key = segment.mid(1);
            if (!pathParameters.contains(key)) {
                throw std::invalid_argument("missing path parameter " + key.toStdString() + " of route " +
                                            name.toStdString());
            }
            parts << QString::fromUtf8(QUrl::toPercentEncoding(pathParameters.value(key)));
        } else {
            parts << segment;
        }
    }
    // A route whose path is "/" has no segments and gives "/".
    QString location = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (!queryParameters.isEmpty()) {
        QStringList items;
        for (auto it = queryParameters.cbegin(); it != queryParameters.cend(); ++it) {
            items << QString::fromUtf8(QUrl::toPercentEncoding(it.key())) + QLatin1Char('=') +
                         QString::fromUtf8(QUrl::toPercentEncoding(it.value()));
        }
        location += QLatin1Char('?') + items.join(QLatin1Char('&'));
    }
    return location;
}

// Leaving hosts are resized too, so a page that is fading out still covers the full area.
void FFRouter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (auto* list : {&entries_, &leaving_}) {
        for (auto& entry : *list) {
            if (entry->host) {
                entry->host->setGeometry(rect());
            }
        }
    }
}

// Does nothing when not mounted or when no router is found. No path parameters are passed, so a
// route that needs them throws from namedLocation.
void goNamedAuth(QWidget* context, const QString& name, bool mounted) {
    if (!mounted) {
        return;
    }
    if (FFRouter* router = FFRouter::of(context)) {
        router->goNamed(name);
    }
}

// Gives none when not mounted or when no router is found; otherwise it gives the pushed page's
// future.
std::optional<QFuture<QVariant>> pushNamedAuth(QWidget* context, const QString& name, bool mounted) {
    if (!mounted) {
        return std::nullopt;
    }
    FFRouter* router = FFRouter::of(context);
    if (!router) {
        return std::nullopt;
    }
    return router->pushNamed(name);
}

// On the bottom page this goes to "/", which replaces the whole stack instead of popping.
void safePop(QWidget* context) {
    FFRouter* router = FFRouter::of(context);
    if (!router) {
        return;
    }
    if (router->canPop()) {
        router->pop();
    } else {
        router->go(QStringLiteral("/"));
    }
}

// Created once and never deleted, so it outlives every router that emits through it.
FFRouteObserver& routeObserver() {
    static FFRouteObserver* observer = new FFRouteObserver;
    return *observer;
}
