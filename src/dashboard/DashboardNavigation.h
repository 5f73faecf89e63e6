#pragma once

#include <QObject>

#include "dashboard/DashboardSection.h"

// The sidebar's selection, shared by the whole program: any part may choose a page before it
// shows the dashboard, and a reopened dashboard shows the page chosen last.
class DashboardNavigation : public QObject {
    Q_OBJECT
public:
    explicit DashboardNavigation(QObject* parent = nullptr);

    // Made on first use and kept for the life of the process.
    static DashboardNavigation& shared();

    DashboardSection section() const { return m_section; }
    void setSection(DashboardSection section);

signals:
    void sectionChanged(DashboardSection section);

private:
    DashboardSection m_section = DashboardSection::dictation;
};
