// Logic that pulls in a window class: the check must refuse it.
#include <QDialog>
