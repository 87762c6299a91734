#pragma once

#include "platform/components/component.h"
#include "platform/widgets/graphics.h"

#include <QIcon>
#include <QImage>
#include <QList>

namespace plat {

//! Images of one size that tool bars, menus and tree views show by index.
class TImageList : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Count READ Count)

public:
    explicit TImageList(TComponent *owner = nullptr);
    int Width() const { return m_width; }
    //! Changing the size clears the list, as the platform's does.
    void SetWidth(int width);
    int Height() const { return m_height; }
    void SetHeight(int height);
    int Count() const { return int(m_images.size()); }
    //! Appends an image, scaled to the list's size; its index.
    int Add(const QImage &image);
    //! Appends an image in which `mask` is transparent; its index.
    int AddMasked(const QImage &image, TColor mask);
    //! Appends each Width-wide part of a strip of images; the first index.
    int AddStrip(const QImage &strip);
    void Delete(int index);
    void Clear();
    //! The image at index; a null image outside the list.
    QImage GetImage(int index) const { return m_images.value(index); }
    QIcon GetIcon(int index) const;

signals:
    void changed();

private:
    QList<QImage> m_images;
    int m_width = 16;
    int m_height = 16;
};

} // namespace plat
