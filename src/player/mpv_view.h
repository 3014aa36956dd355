#pragma once
// The video area: mpv draws its frames through the render API into this OpenGL widget.
#include <QOpenGLWidget>

struct mpv_render_context;
struct TMpvLibrary;
class TMpvPlayer;

class TMpvView : public QOpenGLWidget {
  Q_OBJECT

 public:
  // The player must have been made with the "libmpv" video output and must outlive this view.
  explicit TMpvView(TMpvPlayer& player, QWidget* parent = nullptr);
  ~TMpvView() override;

  bool IsReady() const { return render_ != nullptr; }

 signals:
  // The render context exists: files may be loaded now and will show their picture.
  void Ready();
  void FrameDrawn();

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void OnMpvUpdate();
  void FreeRenderContext();
  void Render(bool skip);

  TMpvPlayer& player_;
  const TMpvLibrary* api_ = nullptr;  // set with render_
  bool hadContext_ = false;
  mpv_render_context* render_ = nullptr;
  QMetaObject::Connection contextGone_;
};
