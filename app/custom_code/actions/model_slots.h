#pragma once
// Filling the sixteen model slots from the live catalogue, remembering the user's picks, and
// fetching the ids of the zero-data-retention models.

#include <QString>
#include <qcoro/qcorotask.h>

namespace solvane {

// Fills FFAppState::selectedModels from the remembered picks the catalogue still offers, else
// each slot's preferred model, else the first offered model of the slot's provider, else the
// current choice. Changes the app state only when all sixteen slots got a model.
QCoro::Task<> buildDynamicSelectedModels();

// Remembers a pick of the model picker under "solvane_user_picked_models".
QCoro::Task<> rememberPickedModel(int slot, QString modelId);

// Asks the cloud service for the zero-data-retention model ids, stores them in
// FFAppState::zdrModelIds (empty on any failure) and returns how many there are.
QCoro::Task<int> loadHonestZdrModelIds();

inline constexpr char kPickedModelsKey[] = "solvane_user_picked_models";

} // namespace solvane
