import { createRouter, createWebHashHistory } from 'vue-router'
import Signin from '../views/Signin.vue'
import Jobs from '../views/Jobs.vue'
import { readAccessToken } from '../auth/session.js'

export function requireAccessToken() {
  return readAccessToken() ? true : '/'
}

// Another page number of the same view keeps the position; another view starts at the top,
// unless the user went back or forward to it.
export function scrollBehavior(to, from, savedPosition) {
  if (to.matched[0] && to.matched[0] === from.matched[0]) return false
  if (savedPosition) return savedPosition
  return { top: 0 }
}

// The child records only let a page number follow the path; the parent view reads it from
// the route parameter `page`.
const PageNumber = { name: 'PageNumber', render: () => null }

export const routes = [
  { path: '/', component: Signin },
  { path: '/jobs', component: Jobs, children: [{ path: ':page', component: PageNumber }] },
  {
    path: '/upscales',
    component: () => import('../views/Upscales.vue'),
    beforeEnter: requireAccessToken,
    children: [{ path: ':page', component: PageNumber }],
  },
]

export function createAppRouter(history) {
  return createRouter({
    history: history ?? createWebHashHistory(),
    routes,
    linkActiveClass: 'active',
    scrollBehavior,
  })
}
