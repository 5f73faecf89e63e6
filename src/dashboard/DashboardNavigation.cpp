#include "dashboard/DashboardNavigation.h"

DashboardNavigation::DashboardNavigation(QObject* parent) : QObject(parent) {}

DashboardNavigation& DashboardNavigation::shared() {
    static DashboardNavigation* navigation = new DashboardNavigation;
    return *navigation;
}

void DashboardNavigation::setSection(DashboardSection section) {
    if (section == m_section) {
        return;
    }
    m_section = section;
    emit sectionChanged(section);
}
