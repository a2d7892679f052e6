// The signal part of FormFieldController is compiled once here.
#include "flutter_flow/form_field_controller.h"
