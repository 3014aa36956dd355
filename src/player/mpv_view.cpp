#include "player/mpv_view.h"

#include <mpv/render_gl.h>

#include <QMetaObject>
#include <QOpenGLContext>

#include "player/mpv_library.h"
#include "player/mpv_player.h"

namespace {

void* GetProcAddress(void*, const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

}  // namespace

TMpvView::TMpvView(TMpvPlayer& player, QWidget* parent) : QOpenGLWidget(parent), player_(player) {}

TMpvView::~TMpvView() {
  // ~QOpenGLWidget destroys the context after this body: the handler below must not run on a view that is
  // no longer one.
  disconnect(contextGone_);
  makeCurrent();
  FreeRenderContext();
  doneCurrent();
}

void TMpvView::FreeRenderContext() {
  if (!render_) return;
  api_->render_context_set_update_callback(render_, nullptr, nullptr);
  api_->render_context_free(render_);
  render_ = nullptr;
}

void TMpvView::initializeGL() {
  if (render_ || !player_.IsValid()) return;
  api_ = player_.Library();
  mpv_opengl_init_params glInit{&GetProcAddress, nullptr};
  char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_API_TYPE, apiType},
      {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  if (api_->render_context_create(&render_, player_.Handle(), params) < 0) {
    render_ = nullptr;
    return;
  }
  // mpv turned the picture off when the last context went (the view moved to another window, as to and from
  // full screen); it comes back with the new one.
  if (hadContext_) player_.RestoreVideo();
  hadContext_ = true;
  // Called on an mpv thread: only hand over to the Qt thread.
  api_->render_context_set_update_callback(
      render_,
      [](void* self) {
        QMetaObject::invokeMethod(static_cast<TMpvView*>(self), &TMpvView::OnMpvUpdate, Qt::QueuedConnection);
      },
      this);
  // The context goes with the widget's window (for example when it is moved to another top-level).
  disconnect(contextGone_);
  contextGone_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    FreeRenderContext();
    doneCurrent();
  });
  Q_EMIT Ready();
}

void TMpvView::Render(bool skip) {
  const qreal ratio = devicePixelRatioF();
  mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), static_cast<int>(width() * ratio),
                     static_cast<int>(height() * ratio), 0};
  int flipY = 1;
  int skipRendering = skip ? 1 : 0;
  mpv_render_param params[] = {
      {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
      {MPV_RENDER_PARAM_FLIP_Y, &flipY},
      {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
      {MPV_RENDER_PARAM_INVALID, nullptr},
  };
  api_->render_context_render(render_, params);
}

void TMpvView::paintGL() {
  if (!render_) return;
  Render(false);
  Q_EMIT FrameDrawn();
}

void TMpvView::OnMpvUpdate() {
  if (!render_ || !(api_->render_context_update(render_) & MPV_RENDER_UPDATE_FRAME)) return;
  if (isVisible()) {
    update();
    return;
  }
  // Hidden (another page, or the window in the tray): keep mpv's clock going without drawing, so that
  // playback goes on.
  makeCurrent();
  Render(true);
  doneCurrent();
}
