#include "accountcontroller.h"

#include "app/frmmain.h"

AccountController::AccountController(FrmMain *window) : QObject(window), m_window(window) {}

void AccountController::userManagement() {}
void AccountController::signOut() {}
