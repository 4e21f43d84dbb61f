#include "shell/layout_widget.hpp"

struct _NestlaneLayout {
    GtkWidget parent_instance;
    GtkWidget* interface_view;
    GtkWidget* content_view;
    nestlane::Arrangement arrangement;
};

G_DEFINE_FINAL_TYPE(NestlaneLayout, nestlane_layout, GTK_TYPE_WIDGET)

namespace {

void place(GtkWidget* child, const nestlane::Rect& rect)
{
    if (!gtk_widget_get_visible(child))
        return;
    // GTK wants every child measured before it is allocated.
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, rect.width, &minimum, &natural, nullptr, nullptr);
    GtkAllocation allocation { rect.x, rect.y, rect.width, rect.height };
    gtk_widget_size_allocate(child, &allocation, -1);
}

void nestlane_layout_size_allocate(GtkWidget* widget, int width, int height, int)
{
    auto* self = NESTLANE_LAYOUT(widget);
    auto placement = nestlane::compute_layout(width, height, self->arrangement);
    place(self->interface_view, placement.interface);
    place(self->content_view, placement.content);
}

// The webviews would ask for their natural page size; the window's own size rules decide instead.
void nestlane_layout_measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimum_baseline,
    int* natural_baseline)
{
    *minimum = 0;
    *natural = 0;
    *minimum_baseline = -1;
    *natural_baseline = -1;
}

void nestlane_layout_dispose(GObject* object)
{
    auto* self = NESTLANE_LAYOUT(object);
    g_clear_pointer(&self->interface_view, gtk_widget_unparent);
    g_clear_pointer(&self->content_view, gtk_widget_unparent);
    G_OBJECT_CLASS(nestlane_layout_parent_class)->dispose(object);
}

} // namespace

static void nestlane_layout_class_init(NestlaneLayoutClass* klass)
{
    GTK_WIDGET_CLASS(klass)->size_allocate = nestlane_layout_size_allocate;
    GTK_WIDGET_CLASS(klass)->measure = nestlane_layout_measure;
    G_OBJECT_CLASS(klass)->dispose = nestlane_layout_dispose;
}

static void nestlane_layout_init(NestlaneLayout* self) { self->arrangement = nestlane::Arrangement::Full; }

namespace nestlane::shell {

GtkWidget* layout_new(GtkWidget* interface_view, GtkWidget* content_view)
{
    auto* self = NESTLANE_LAYOUT(g_object_new(NESTLANE_TYPE_LAYOUT, nullptr));
    self->interface_view = interface_view;
    self->content_view = content_view;
    // Interface first, then content: the order of keyboard focus. The two never overlap.
    gtk_widget_set_parent(interface_view, GTK_WIDGET(self));
    gtk_widget_set_parent(content_view, GTK_WIDGET(self));
    gtk_widget_set_visible(content_view, FALSE);
    return GTK_WIDGET(self);
}

void layout_set_arrangement(NestlaneLayout* layout, Arrangement arrangement)
{
    layout->arrangement = arrangement;
    gtk_widget_set_visible(layout->content_view, arrangement == Arrangement::Strip);
    gtk_widget_queue_allocate(GTK_WIDGET(layout));
}

} // namespace nestlane::shell
