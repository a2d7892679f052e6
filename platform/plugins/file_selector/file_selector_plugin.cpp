/*
 * Answers the file-selector channel on the host. An openFiles call shows a file-open dialog and
 * replies once the dialog closes, and any other method answers not implemented. The dialog is the
 * test override when one is set; otherwise a new QFileDialog is created for each call. The result
 * is moved into a shared pointer so the dialog's completion callback, which runs after the handler
 * has returned, can still answer it.
 */
#include "plugins/file_selector/file_selector_plugin.h"

#include "engine/method_channel.h"
#include "plugins/file_selector/file_selector_client.h"

#include <QApplication>
#include <QFileDialog>

#include <memory>

namespace solvane::plugins {

namespace {

// A function-local static, empty by default; an empty value selects the system dialog in
// openFiles.
FileOpenDialog& dialogOverride() {
    static FileOpenDialog dialog;
    return dialog;
}

// The desktop's own dialog where the platform offers one (Qt's otherwise), window-modal over the
// active window. It runs without a nested event loop, so the answer comes from its signal.
void openSystemDialog(std::function<void(const QStringList&)> done) {
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int code) {
        done(code == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

void openFiles(std::unique_ptr<engine::MethodResult> result) {
    // Taken by value, so replacing the override later does not affect a call that is already
    // running.
    FileOpenDialog dialog = dialogOverride();
    if (!dialog) {
        // A plain QCoreApplication cannot show widgets, so the call fails straight away instead of
        // opening a dialog.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            result->error("dialog-unavailable", "the file-open dialog needs a widget application");
            return;
        }
        dialog = openSystemDialog;
    }
    // std::function needs a copyable callable, so the move-only unique_ptr is turned into a
    // shared_ptr before the lambda captures it.
    std::shared_ptr<engine::MethodResult> shared(std::move(result));
    dialog([shared](const QStringList& paths) {
        // A cancelled dialog and an empty pick both answer success with no value, which the client
        // receives as null.
        if (paths.isEmpty()) {
            shared->success();
            return;
        }
        engine::EncodableList list;
        list.reserve(static_cast<size_t>(paths.size()));
        for (const QString& path : paths) {
            list.emplace_back(path.toStdString());
        }
        // The paths go out as a list of texts in the order selectedFiles gave them.
        shared->success(engine::EncodableValue(std::move(list)));
    });
}

} // namespace

void RegisterFileSelectorPlugin(engine::PluginRegistrar* registrar) {
    engine::MethodChannel(registrar->messenger(), kFileSelectorChannel)
        .setMethodCallHandler(
            [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                if (call.method == kOpenFilesMethod) {
                    openFiles(std::move(result));
                } else {
                    result->notImplemented();
                }
            });
}

void setFileOpenDialogForTests(FileOpenDialog dialog) {
    dialogOverride() = std::move(dialog);
}

} // namespace solvane::plugins
