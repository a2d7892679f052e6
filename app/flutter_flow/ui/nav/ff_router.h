#pragma once
// The router: a stack of pages addressed by route name or location. Screens register
// FFRoutes and open each other only through it.

#include "flutter_flow/nav/app_state_notifier.h"
#include "flutter_flow/nav/route_parameters.h"

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

class QTimer;

// What a route shows for one build: the kind of page (its type) and how to make one. A
// rebuild of the stack (a sign-in change) keeps a page whose kind did not change.
struct FFPage {
    QByteArray kind;
    std::function<QWidget*()> create;
};

// The page W made from the given constructor arguments (copied until the page is made).
template <typename W, typename... Args> FFPage pageOf(Args... args) {
    return FFPage{QByteArray(typeid(W).name()), [args...]() -> QWidget* { return new W(args...); }};
}

using FFPageBuilder = std::function<FFPage(const FFParameters& params)>;

// One entry of the route table.
struct FFRoute {
    FFRoute(QString routeName, QString routePath, FFPageBuilder pageBuilder,
            FFAsyncParams routeAsyncParams = {}, bool routeRequireAuth = false)
        : name(std::move(routeName))
        , path(std::move(routePath))
        , builder(std::move(pageBuilder))
        , requireAuth(routeRequireAuth)
        , asyncParams(std::move(routeAsyncParams)) {}

    QString name;
    QString path; // "/a/:id": a segment starting with ':' is a path parameter
    FFPageBuilder builder;
    bool requireAuth = false; // no route of the application requires it
    FFAsyncParams asyncParams;
};

struct FFRouterOptions {
    QString initialLocation = QStringLiteral("/");
    // The page for a location that matches no route; none: an empty page.
    FFPageBuilder errorPageBuilder;
};

// Page hosts of the router carry this property: the page's key (unique in the process).
inline constexpr const char* kPageKeyProperty = "ffPageKey";

class FFRouter : public QWidget {
    Q_OBJECT
public:
    FFRouter(AppStateNotifier& notifier, std::vector<FFRoute> routes, FFRouterOptions options = {},
             QWidget* parent = nullptr);
    ~FFRouter() override;

    // The router around the context, else the application's router (appRouter()).
    static FFRouter* of(const QWidget* context);

    // Replaces the stack with the page of the location.
    void go(const QString& location, const QVariant& extra = {});
    void goNamed(const QString& name, const QMap<QString, QString>& pathParameters = {},
                 const QMap<QString, QString>& queryParameters = {}, const QVariant& extra = {});
    // Puts the page of the location on top; the future ends with the pop's result when that
    // page leaves (empty when it leaves by another navigation).
    QFuture<QVariant> push(const QString& location, const QVariant& extra = {});
    QFuture<QVariant> pushNamed(const QString& name, const QMap<QString, QString>& pathParameters = {},
                                const QMap<QString, QString>& queryParameters = {},
                                const QVariant& extra = {});
    bool canPop() const;
    // Takes the top page off (when there is one beneath it).
    void pop(const QVariant& result = {});

    // The location of the top page (the last pushed one).
    QString location() const;
    int depth() const { return static_cast<int>(entries_.size()); }
    FFRouterState stateAt(int index) const;
    // The widget shown for the entry: the spinner page, or the route's page.
    QWidget* pageAt(int index) const;
    QWidget* currentPage() const;
    bool showsSpinnerAt(int index) const;
    // A transition is still running.
    bool isAnimating() const;

    // The location a route name and parameters lead to; throws std::invalid_argument for an
    // unknown name or a missing path parameter.
    QString namedLocation(const QString& name, const QMap<QString, QString>& pathParameters = {},
                          const QMap<QString, QString>& queryParameters = {}) const;

signals:
    void locationChanged(const QString& location);
    void transitionsFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Entry;
    std::unique_ptr<Entry> makeEntry(const QString& location, const QVariant& extra);
    void buildContent(Entry& entry);
    // The focus of a page that comes on top (see ffGiveInitialFocus), and of one a pop reveals.
    void openFocus(Entry& entry);
    void rememberFocus(Entry& covered);
    void refresh();
    static QCoro::Task<> loadParameters(QPointer<FFRouter> router, QString pageKey,
                                        std::shared_ptr<FFParameters> params);
    void enter(Entry& entry, std::function<void()> done);
    void finishTransitions();
    void removeEntry(std::unique_ptr<Entry> entry, const std::optional<QVariant>& result);
    void showTopOnly();

    AppStateNotifier& notifier_;
    std::vector<FFRoute> routes_;
    FFRouterOptions options_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<std::unique_ptr<Entry>> leaving_;
    // A running page transition: its end (a precise timer, so it never ends early) and what
    // happens then.
    struct Transition {
        QPointer<QTimer> timer;
        std::function<void()> finish;
    };
    // Fades `picture` (what was shown at `area`) out over the pages, for `ms`; then `done`.
    void runTransition(QPixmap picture, const QRect& area, int ms, std::function<void()> done);
    std::vector<std::shared_ptr<Transition>> running_;
    quint64 nextKey_ = 1;
};

// The router of the application's window (the root navigator); the first router made.
FFRouter* appRouter();

// Navigation for screens around sign-in and sign-out. `mounted` is whether the calling
// screen is still shown; when false they do nothing.
void goNamedAuth(QWidget* context, const QString& name, bool mounted);
std::optional<QFuture<QVariant>> pushNamedAuth(QWidget* context, const QString& name, bool mounted);
// Pops the current page when there is one beneath it, otherwise goes to "/".
void safePop(QWidget* context);

// The process-wide observer of page changes (pages are the router's page hosts).
class FFRouteObserver : public QObject {
    Q_OBJECT
signals:
    // `page` came on top of `covered` (none when the stack was empty).
    void didPush(QWidget* page, QWidget* covered);
    // `page` left; `revealed` is on top again.
    void didPop(QWidget* page, QWidget* revealed);
};
FFRouteObserver& routeObserver();
