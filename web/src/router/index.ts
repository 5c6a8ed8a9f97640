import { createRouter, createWebHashHistory } from 'vue-router'
import type { Router, RouterHistory, RouteRecordRaw, RouterScrollBehavior } from 'vue-router'
import { defineComponent } from 'vue'
import Signin from '../views/Signin.vue'
import Jobs from '../views/jobs/Jobs.vue'
import { readAccessToken } from '../auth/session.ts'

export function requireAccessToken(): true | string {
  return readAccessToken() ? true : '/'
}

// Another page number of the same view keeps the position; another view starts at the top,
// unless the user went back or forward to it.
export const scrollBehavior: RouterScrollBehavior = (to, from, savedPosition) => {
  if (to.matched[0] && to.matched[0] === from.matched[0]) return false
  if (savedPosition) return savedPosition
  return { top: 0 }
}

// The child records only let a page number follow the path; the parent view reads it from
// the route parameter `page`.
const PageNumber = defineComponent({ name: 'PageNumber', render: () => null })

export const routes: RouteRecordRaw[] = [
  { path: '/', component: Signin },
  { path: '/jobs', component: Jobs, children: [{ path: ':page', component: PageNumber }] },
  {
    path: '/upscales',
    component: () => import('../views/upscales/Upscales.vue'),
    beforeEnter: requireAccessToken,
    children: [{ path: ':page', component: PageNumber }],
  },
]

export function createAppRouter(history?: RouterHistory): Router {
  return createRouter({
    history: history ?? createWebHashHistory(),
    routes,
    linkActiveClass: 'active',
    scrollBehavior,
  })
}
