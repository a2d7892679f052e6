#pragma once
// The application's route table and the one router built from it.

#include "flutter_flow/ui/nav/ff_router.h"

#include <vector>

// The routes of the screens that exist, in table order; "/" shows the account gate to a
// signed-in user and the create-account screen otherwise.
std::vector<FFRoute> appRoutes(AppStateNotifier& notifier);

// The router of the application: the route table, initial location "/", and for a location
// that matches no route the page of "/". The notifier's changes make it rebuild its pages.
FFRouter* createRouter(AppStateNotifier& notifier, QWidget* parent = nullptr);
