// A small application library for the engine's tests. Its arguments steer it:
//   "fail"    the entry point reports a failed start
//   "defer"   the first frame waits until the host calls "allowFirstFrame" on "test_app/control"
//   "noroot"  no root widget is set
// On "test_app/control" it answers "arguments" (its arguments) and "rootAlive".
#include "engine/app_context.h"
#include "engine/method_channel.h"

#include <QLabel>
#include <QPointer>

#include <algorithm>

using namespace solvane::engine;

namespace {
QPointer<QLabel> root;
}

extern "C" SOLVANE_APP_ENTRY int solvane_app_main(AppContext* context) {
    const auto& args = context->arguments();
    const auto has = [&](const char* flag) {
        return std::find(args.begin(), args.end(), flag) != args.end();
    };
    if (has("fail")) {
        return 3;
    }
    MethodChannel(context->messenger(), "test_app/control")
        .setMethodCallHandler([context](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.method == "arguments") {
                EncodableList list;
                for (const auto& a : context->arguments()) {
                    list.emplace_back(a);
                }
                result->success(list);
            } else if (call.method == "allowFirstFrame") {
                context->allowFirstFrame();
                result->success();
            } else if (call.method == "usesInstalledMessenger") {
                result->success(&appMessenger() == &context->messenger());
            } else {
                result->notImplemented();
            }
        });
    MethodChannel(context->messenger(), kSystemChannel)
        .setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.method == "fontsChange" && root) {
                root->setProperty("fontsChanged", root->property("fontsChanged").toInt() + 1);
            }
            result->success();
        });
    if (has("defer")) {
        context->deferFirstFrame();
    }
    if (!has("noroot")) {
        root = new QLabel("test app");
        root->setObjectName("testAppRoot");
        context->setRootWidget(root);
    }
    return 0;
}

extern "C" SOLVANE_APP_ENTRY int other_entry(AppContext* context) {
    context->setRootWidget(new QLabel("other entry"));
    return 0;
}
